#pragma once
// What a message being composed borrows from stored messages: the stored
// references of the messages whose content streams it shares (its
// message-reference list) and of the message it carries as its source
// record (a forward's source). They keep those messages alive while the
// composed record exists and are given back when it is released.
//
// Releasing writes reference counts in the message database, so it is an
// explicit step of closing the last object that holds the record (the flat
// interface's close), never of a destructor: a record dropped without it
// leaves the borrowed messages alive, never loses one.

namespace po {

class EngineObject;
class HeadBuf;

// Gives back every stored reference `record` holds and forgets them.
void GiveBackBorrowed(HeadBuf& record);

// When `object` (a message or a list opened under one) is the last holder
// of a record that borrows, gives the borrowed references back. Only such
// a record reaches its session, which must then still be there (objects
// are closed before their session goes).
void ReleaseComposedRecord(EngineObject* object);

}  // namespace po
