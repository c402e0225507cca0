#pragma once
// Drafts made from a message the application holds (a forward, a reply)
// and the sending of any draft.

#include "vim/draft_message.h"

namespace po::vim {

// A new message made from `source`: with `forward` the engine's forward
// (the source's items, and the source itself carried along), else a plain
// new message; either way with the source's subject, and on a session
// opened as a post office the administrator as author.
class ForwardDraft final : public DraftMessage {
 public:
  ForwardDraft(MessageHandle& source, bool forward);

  int Kind() const override { return handle_kind::kForwardDraft; }
  bool DerivesFrom(int kind) const override { return kind == handle_kind::kDraft || DraftMessage::DerivesFrom(kind); }
};

// A reply to `source`: its author as recipient (with `reply_to_all` its
// recipients too, the replying user left out), its subject made a reply's,
// with `include_items` its items.
class ReplyDraft final : public DraftMessage {
 public:
  ReplyDraft(MessageHandle& source, bool include_items, bool reply_to_all);

  int Kind() const override { return handle_kind::kReplyDraft; }
  bool DerivesFrom(int kind) const override { return kind == handle_kind::kDraft || DraftMessage::DerivesFrom(kind); }
};

// Sends the draft to its recipients: 1 (nothing sent) when it has none,
// else the engine's send, mapped. The draft stays as it was when the send
// fails.
VimStatus SubmitDraft(DraftMessage& draft);

}  // namespace po::vim
