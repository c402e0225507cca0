#ifndef VIM_VIM_H
#define VIM_VIM_H
/*
 * The VIM programming interface: plain C functions that take handles,
 * selectors and caller buffers and answer one 32-bit status.
 *
 * A status holds the VIM status code in its low 16 bits and, when the
 * status came from the mail engine, the engine's error code (a signed
 * 16-bit number) in its high 16 bits. A call succeeded only when the whole
 * status is 0.
 *
 * Handles are numbers the library gives out; 0 is no handle. A handle
 * belongs to the caller, who closes it with its close call; a closed,
 * forged or stale handle is refused (status 10), never followed. An out
 * argument that receives a new handle is set to 0 first and gets the handle
 * only with status 0. No call raises an exception or jumps out of the
 * caller's frame; the library is not reentrant and is used from one thread.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t VimStatus;
typedef uint32_t VimHandle;

#define VIM_NO_HANDLE ((VimHandle)0)
/* The VIM status code and the engine error code of a status. */
#define VIM_STATUS_CODE(status) ((uint16_t)((status) & 0xFFFFu))
#define VIM_ENGINE_CODE(status) ((int16_t)(uint16_t)((status) >> 16))

/* A message, item or address-book entry: a record id (or enumeration
 * position, 0 before the first entry) and its context (a message's folder
 * id, 0 for the inbox; an item's type; 0 for address-book entries). */
typedef struct VimRef {
  uint32_t id;
  uint32_t context;
} VimRef;

/* One attribute of an enumeration or attribute call: entry n of a batch
 * goes to buffer + n * size. */
typedef struct VimAttrDesc {
  uint32_t selector;
  uint32_t size;
  void* buffer;
} VimAttrDesc;

/* An address: its kind (11 in what this library writes), the address type
 * (an address book's name, or empty) and the address text, both
 * zero-terminated. */
typedef struct VimAddress {
  int32_t kind;
  char type[256];
  char address[1024];
} VimAddress;

/* The name of an entity: its type (26 a user, 38 a mailing list, 101 any),
 * the address-book address of its name, an address kind (11 or 55) and the
 * text name " at " post office. */
typedef struct VimNameRecord {
  int32_t entity_type;
  VimAddress name;
  int32_t address_kind;
  char address[1024];
} VimNameRecord;

/* Item content: in memory (a buffer) or in a file (buffer null, a name).
 * size is the buffer's capacity or the content's size going in, the bytes
 * delivered coming out. */
typedef struct VimBufferDesc {
  uint32_t size;
  void* buffer;
  uint32_t position;
  const char* file_name;
} VimBufferDesc;

#ifdef __cplusplus
#define VIM_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define VIM_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif
VIM_STATIC_ASSERT(sizeof(VimRef) == 8, "VimRef is 8 bytes");
VIM_STATIC_ASSERT(offsetof(VimRef, context) == 4, "VimRef context at 4");
VIM_STATIC_ASSERT(offsetof(VimAttrDesc, size) == 4, "VimAttrDesc size at 4");
VIM_STATIC_ASSERT(offsetof(VimAttrDesc, buffer) == 8, "VimAttrDesc buffer after two words");
VIM_STATIC_ASSERT(sizeof(VimAddress) == 1284, "VimAddress is 1284 bytes");
VIM_STATIC_ASSERT(offsetof(VimAddress, type) == 4, "VimAddress type at 4");
VIM_STATIC_ASSERT(offsetof(VimAddress, address) == 260, "VimAddress address at 260");
VIM_STATIC_ASSERT(sizeof(VimNameRecord) == 2316, "VimNameRecord is 2316 bytes");
VIM_STATIC_ASSERT(offsetof(VimNameRecord, name) == 4, "VimNameRecord name at 4");
VIM_STATIC_ASSERT(offsetof(VimNameRecord, address_kind) == 1288, "VimNameRecord address kind at 1288");
VIM_STATIC_ASSERT(offsetof(VimNameRecord, address) == 1292, "VimNameRecord address at 1292");
VIM_STATIC_ASSERT(offsetof(VimBufferDesc, buffer) == sizeof(void*), "VimBufferDesc buffer after the size");

/* One item of an opened message as VIMEnumerateMessageItems delivers it:
 * its class (62 text or fax, 6 a file, 56 an attached message), its type
 * text ("VIM_TEXT", "VIM_FAX", "TWMAC" or empty), its title, a second text
 * (always empty), its size in bytes, its reference's id and its type (the
 * reference's second word: 1 text, 2 image, 3 file, 4 fax; 0 for an
 * attached message). Texts are zero-terminated. */
typedef struct VimItemRecord {
  uint32_t item_class;
  char type[64];
  char title[256];
  char text[256];
  uint32_t size;
  uint32_t id;
  uint32_t item_type;
} VimItemRecord;
VIM_STATIC_ASSERT(sizeof(VimItemRecord) == 592, "VimItemRecord is 592 bytes");
VIM_STATIC_ASSERT(offsetof(VimItemRecord, type) == 4, "VimItemRecord type at 4");
VIM_STATIC_ASSERT(offsetof(VimItemRecord, title) == 68, "VimItemRecord title at 68");
VIM_STATIC_ASSERT(offsetof(VimItemRecord, text) == 324, "VimItemRecord second text at 324");
VIM_STATIC_ASSERT(offsetof(VimItemRecord, size) == 580, "VimItemRecord size at 580");
VIM_STATIC_ASSERT(offsetof(VimItemRecord, id) == 584, "VimItemRecord id at 584");
VIM_STATIC_ASSERT(offsetof(VimItemRecord, item_type) == 588, "VimItemRecord item type at 588");

/* The library. VIMInitialize comes before every other call (each answers
 * 1 until it ran); it answers the message file's loader status when
 * vimmsg.ri cannot be loaded, yet the library then works with built-in
 * names. VIMTerminate releases the status texts. */
VimStatus VIMInitialize(void);
VimStatus VIMTerminate(void);
/* Answers one capability into buffer (buffer_size bytes): a 16-bit or
 * 32-bit number, or for selector 72 the mail system's name. */
VimStatus VIMQueryCapability(uint32_t selector, uint16_t buffer_size, void* buffer);
/* There is no default post office: both buffers receive the empty text. */
VimStatus VIMGetDefaultSessionInfo(uint16_t path_size, char* path, uint16_t name_size, char* name);

/* Sessions. A null path, name or password is missing; an empty text is a
 * value. version must be 100; character_set 17 (code page 437) or 18
 * (code page 850). */
VimStatus VIMOpenSession(const char* path, const char* name, const char* password, uint32_t version,
                         uint32_t character_set, VimHandle* session);
/* As VIMOpenSession, for a post office entry of the directory. */
VimStatus VIMOpenSessionAsPostOffice(const char* path, const char* name, const char* password, uint32_t version,
                                     uint32_t character_set, VimHandle* session);
/* The logged-in entity's name; session 0 means the oldest open session. */
VimStatus VIMGetEntityName(VimHandle session, VimAddress* entity);
/* Closes every handle made under the session, newest first, then the
 * session itself. */
VimStatus VIMCloseSession(VimHandle session);
/* The texts of a status: text gets the VIM status code's, extended_text
 * the engine code's. Each is cut to its buffer's size - 1 bytes, ended by a
 * zero and filled with zeros; a size of 0 writes nothing; a code without a
 * text gives the empty text. */
VimStatus VIMStatusText(VimStatus status, uint16_t text_size, char* text, uint16_t extended_size,
                        char* extended_text);
/* Selector 2 gives the post office's administrator as a VimAddress. */
VimStatus VIMGetSessionAttributes(VimHandle session, uint16_t count, VimAttrDesc* attributes);
/* Selector 275 sets the log-in password (a zero-terminated text of at most
 * 64 characters); only the first descriptor is used. */
VimStatus VIMSetSessionAttributes(VimHandle session, uint16_t count, const VimAttrDesc* attributes);

/* Messages. A draft is composed under a user's session (a session logged
 * in under the post office's own name answers 10 with engine code -13):
 * header attributes, recipients and items may be set in any order, then
 * the draft is sent or closed. A null handle or a null required pointer
 * answers 5; a handle of another kind 10. Every refused call leaves the
 * draft as it was, and no call writes into a caller's value or content.
 * Texts are in the session's character set. */

/* message_type must be "VIM_MAIL" (ASCII case does not count; any other
 * type answers 16). session may be any handle of the session. */
VimStatus VIMCreateMessage(VimHandle session, const char* message_type, VimHandle* message);
/* A draft from an opened message: derivation 33 a forward (flags bit 0:
 * the engine's forward, carrying the message along; else a new message
 * with its subject), 77 a reply (flags bit 1: with the message's items,
 * bit 2: to all its recipients); other flag bits answer 5, another
 * derivation 12. */
VimStatus VIMCreateDerivedMessage(VimHandle message, uint32_t derivation, uint32_t flags, VimHandle* draft);
/* One header attribute from value, of which at most value_size bytes are
 * read: 19 the date (a 12-byte VIM date record) and 34 the author (a
 * VimNameRecord), both on a session opened as a post office only (else
 * 16); 23 keep the draft (a non-zero value: the draft is saved into
 * "Drafts" when it is closed, or when its session is); 71 the priority
 * (16-bit: 0 low, 1 normal, 2 high); 79 a return receipt and 81 a copy
 * into "Message Log" (16-bit); 91 the subject (a text that ends within
 * value_size; its first 60 characters are kept). A value shorter than its
 * attribute needs answers 5. */
VimStatus VIMSetMessageHeader(VimHandle message, uint32_t selector, uint16_t value_size, const void* value);
/* A recipient of recipient_class (97 To, 10 Cc, 9 Bcc; 263 to 265 copies
 * that reach no mailbox, on a session opened as a post office only). The
 * recipient is named by its address text, name " at " post office (kind
 * 11 or 55; the own post office may be named), or without one by its
 * name's address text, the address type naming the book to look in
 * ("Directory", "Public Mailing Lists", "Private Mailing Lists"). Every
 * text must end within its field. 15 when no such recipient is found. */
VimStatus VIMSetMessageRecipient(VimHandle message, uint32_t recipient_class, const VimNameRecord* recipient);
/* An item: class 62 content by type name ("VIM_TEXT", "VIM_UNWRAPPED_TEXT",
 * "VIM_FAX", "VIM_RTF"; texts at most 20480 bytes), class 6 the file the
 * descriptor names (file_form 55 a file item, 5 a Macintosh file from an
 * AppleSingle file). A descriptor with a buffer is memory (size bytes),
 * else it names a file (at most 78 characters; 22 when it cannot be
 * read). A message holds at most 20 items (the 21st answers 1). "VIM_RTF"
 * and Macintosh files are not offered by this build (16). */
VimStatus VIMSetMessageItem(VimHandle message, uint32_t item_class, const char* type_name, uint32_t file_form,
                            const char* title, const VimBufferDesc* content);
/* Sends the draft (both reserved pointers must be null, else 16). With
 * status 0 the handle is gone: every later use, its close included,
 * answers 10. A draft without recipients answers 1; a refused send leaves
 * the draft open for another try. */
VimStatus VIMSendMessage(VimHandle message, void* reserved_a, void* reserved_b);
/* Closes a message handle; a draft kept with attribute 23 is saved into
 * "Drafts" first. The handle is gone whatever the status, which is that
 * of the save. */
VimStatus VIMCloseMessage(VimHandle message);

/* Address books: "" or a name beginning with "Directory" the post office
 * directory, "VIM_PUBLIC" or "Public Mailing Lists" the public mailing
 * lists, "VIM_PRIVATE" or "Private Mailing Lists" the user's private
 * mailing lists (keywords compare over their length, ignoring ASCII case).
 * A book handle holds no engine list between calls; every list a call
 * opens is closed before it returns. Enumerations resume from a position:
 * 0 starts at an end of the book (skip count 1 forward, -1 backward), an
 * entry's id moves on from it by the skip count. */
VimStatus VIMEnumerateAddressBooks(VimHandle session, uint32_t* position, int32_t skip_count,
                                   uint16_t descriptor_count, VimAttrDesc* descriptors, uint16_t* entry_count,
                                   uint16_t* more);
VimStatus VIMOpenAddressBook(VimHandle session, const char* book_name, VimHandle* book);
VimStatus VIMCloseAddressBook(VimHandle book);
/* The books have a single level: only the root is a subtree. */
VimStatus VIMSetCurrentSubtree(VimHandle handle, VimRef subtree, uint32_t flag);
VimStatus VIMGetCurrentSubtree(VimHandle handle, VimRef* subtree, uint16_t name_size, char* name);
VimStatus VIMEnumerateAddressBookEntries(VimHandle book, VimRef subtree, uint32_t flag, uint32_t* position,
                                         int32_t skip_count, uint16_t descriptor_count, VimAttrDesc* descriptors,
                                         uint16_t* entry_count, uint32_t entity_selector, uint32_t unused,
                                         uint16_t* more);
/* match_kind '$' exact, 'C' prefix (any other is exact); the search starts
 * after the entry of *start when it names one. 19: no match. */
VimStatus VIMMatchAddressBook(VimHandle book, VimRef subtree, uint32_t flag, uint32_t item, const char* value,
                              uint32_t match_kind, VimRef* start, VimRef* result);
/* An entry is named by its reference's id or, with id 0, by its exact
 * name. A value that does not fit its descriptor gives 6. */
VimStatus VIMGetEntryAttributes(VimHandle book, VimRef entry, const char* entry_name, uint16_t descriptor_count,
                                VimAttrDesc* descriptors);
VimStatus VIMSetEntryAttributes(VimHandle book, VimRef entry, const char* entry_name, uint16_t descriptor_count,
                                const VimAttrDesc* descriptors);
VimStatus VIMCreateAddressBookEntry(VimHandle book, uint32_t entity_type, uint16_t descriptor_count,
                                    const VimAttrDesc* descriptors);
VimStatus VIMRemoveAddressBookEntry(VimHandle book, VimRef entry, const char* entry_name);
VimStatus VIMAddGroupMember(VimHandle book, VimRef list, const char* list_name, const VimAddress* member);
VimStatus VIMRemoveGroupMember(VimHandle book, VimRef list, const char* list_name, const VimAddress* member);
VimStatus VIMEnumerateGroupMembers(VimHandle book, VimRef list, const char* list_name, uint32_t* position,
                                   int32_t skip_count, uint16_t descriptor_count, VimAttrDesc* descriptors,
                                   uint16_t* entry_count, uint16_t* more);
/* An enumeration that never has entries. */
VimStatus VIMEnumerateEntryEmpty(VimHandle book, VimRef reference, uint32_t value, uint32_t* position,
                                 uint32_t skip_count, uint16_t descriptor_count, VimAttrDesc* descriptors,
                                 uint16_t* entry_count, uint16_t* more);
/* Reserved: both answer 16. */
VimStatus VIMReservedEntryCallA(void);
VimStatus VIMReservedEntryCallB(void);

/* Reading mail. The message container is the user's inbox with its
 * folders; messages are named by a VimRef {message id, folder id (0: the
 * inbox)}. A null handle answers 5, a handle of another kind 10; a session
 * logged in under the post office's own name cannot open a container or a
 * message file (10 with engine code -13). Enumerations resume from a
 * position as the address-book ones do: position 0 starts at an end of
 * the list (skip count 1 forward, -1 backward: newest first); a position
 * that names no entry any more answers 1. Every value goes into an element
 * only when it fits (6; a date record 5), nothing is written past an
 * element or a buffer, and a refused call leaves the container usable. */

/* container_name must be null (16 otherwise). session may be any handle
 * of the session. */
VimStatus VIMOpenMessageContainer(VimHandle session, const char* container_name, VimHandle* container);
VimStatus VIMCloseMessageContainer(VimHandle container);
/* Up to *entry_count messages (set to the number delivered), their header
 * items at each descriptor's element n. selector: 19 date range (value:
 * two 12-byte date records, from and to), 34 author, 71 priority, 79
 * receipt wanted (16-bit), 91 subject contains (ASCII case does not
 * count), 98 type ("VIM_MAIL", "VIM_RTRC", "VIM_NDLR"), 58 all of the
 * inbox; 23 "Drafts", 83 "Message Log", 256 the folder named by value (19
 * when there is no such folder). flags 1: unread messages only. */
VimStatus VIMEnumerateMessages(VimHandle container, VimRef* position, int32_t skip_count,
                               uint16_t descriptor_count, VimAttrDesc* descriptors, uint16_t* entry_count,
                               uint32_t selector, const void* selector_value, uint32_t flags, uint16_t* more);
/* The folders' titles (selector 256 only), one element of element_size
 * bytes each; a title that does not fit leaves its element as it was. */
VimStatus VIMEnumerateFolders(VimHandle container, uint32_t selector, uint32_t* position, int32_t skip_count,
                              uint16_t element_size, void* elements, uint16_t* entry_count, uint16_t* more);
/* reserved must be null (16). */
VimStatus VIMOpenMessage(VimHandle container, VimRef message, void* reserved, VimHandle* opened);
VimStatus VIMMarkMessageAsRead(VimHandle container, VimRef message);
/* Removing the last message of a user folder removes the folder too
 * ("Drafts", "Message Log" and "Trash" stay). VIMRemoveFiledMessage
 * answers 5 unless folder_name is the folder the reference points into. */
VimStatus VIMRemoveMessage(VimHandle container, VimRef message);
VimStatus VIMRemoveFiledMessage(VimHandle container, VimRef message, const char* folder_name);
/* A message of the inbox is moved into the folder, one of a folder copied;
 * a folder that does not exist is made. */
VimStatus VIMFileMessage(VimHandle container, VimRef message, const char* folder_name);
/* 1 when unread mail came since the container last looked (on its first
 * look: when any mail is unread). */
VimStatus VIMQueryNewMessages(VimHandle container, uint16_t* new_mail);
VimStatus VIMQueryUnreadCount(VimHandle container, uint32_t* unread);

/* Opened messages: a stored message (VIMOpenMessage), an attached message
 * of an opened message, or the one message of a message file. They are
 * closed with VIMCloseMessage. The path of a message file is only read (22
 * when it cannot be). */
VimStatus VIMOpenMessageFromFile(VimHandle session, const char* path, VimHandle* opened);
VimStatus VIMOpenAttachedMessage(VimHandle message, VimRef item, VimHandle* opened);
VimStatus VIMGetMessageHeader(VimHandle message, uint16_t descriptor_count, VimAttrDesc* descriptors);
/* recipient_class: 97 To, 10 Cc, 9 Bcc, 28 not delivered, 267 all. */
VimStatus VIMEnumerateMessageRecipients(VimHandle message, uint32_t recipient_class, VimRef* position,
                                        int32_t skip_count, uint16_t descriptor_count, VimAttrDesc* descriptors,
                                        uint16_t* entry_count, uint16_t* more);
/* An enumeration that never has entries. */
VimStatus VIMEnumerateMessageEmpty(VimHandle message, uint32_t selector, VimRef* position, uint32_t skip_count,
                                   uint16_t descriptor_count, VimAttrDesc* descriptors, uint16_t* entry_count,
                                   uint16_t* more);
/* selector 58 every item, 13 the items of the 32-bit class *selector_value
 * (62, 6, 56 attached messages, 0). On an attached message only its own
 * attached messages are items. */
VimStatus VIMEnumerateMessageItems(VimHandle message, VimRef* position, int32_t skip_count, uint16_t* entry_count,
                                   VimItemRecord* items, uint32_t selector, const void* selector_value,
                                   uint16_t* more);
/* flags must be 0. The file at path is replaced only by a complete
 * message file; when the write fails (22) it stays as it was. */
VimStatus VIMWriteMessageToFile(VimHandle message, uint32_t flags, const char* path);
/* Item content into the descriptor's buffer (size: its capacity going in,
 * the bytes delivered coming out) or, without a buffer, into the file it
 * names (made anew). type_name "VIM_TEXT", "VIM_FAX", "VIM_RTF" (a text
 * item as an RTF document) or null (the item's own); read_form 55, or 5
 * for a file item as an AppleSingle file (8 when it holds no Macintosh
 * file). An item that cannot be delivered in that type answers 7, an item
 * of a type that cannot be read 12. */
VimStatus VIMGetMessageItem(VimHandle message, VimRef item, const char* type_name, uint32_t read_form,
                            VimBufferDesc* content);
/* The item as a stream read in pieces with VIMReadItemStream (into
 * memory only); each read continues where the last ended, or at the
 * descriptor's position when it was moved. Reading past the end answers 24
 * with size 0. A text item asked for as "VIM_RTF" is converted whole into
 * a temporary item file in the current directory first, which goes when
 * the stream is closed (also by closing its session). */
VimStatus VIMOpenMessageItem(VimHandle message, VimRef item, const char* type_name, uint32_t read_form,
                             VimHandle* stream);
VimStatus VIMReadItemStream(VimHandle stream, VimBufferDesc* content);
VimStatus VIMCloseItemStream(VimHandle stream);
/* Reserved: answers 16. */
VimStatus VIMReservedMessageCall(void);

#ifdef __cplusplus
}
#endif

#endif /* VIM_VIM_H */
