// Delivering a stored message to the recipients of its recipient list.

#include <memory>

#include "engine/base/progress_notifier.h"
#include "engine/session/mailbox_file.h"
#include "engine/files/db_header.h"
#include "engine/files/user_pt.h"
#include "engine/lists/folder.h"
#include "engine/session/session.h"
#include "messages/delivery/delivery.h"
#include "messages/lists/message_link.h"
#include "messages/lists/par_list.h"

namespace po {
namespace {

// The receipt flag needs a kind exactly equal to kTo, so other kinds never owe one. Priority 3 on
// a kTo recipient with a receipt requested gives kReceiptWanted and kHighPriority together; 0 or a
// negative priority sets neither priority flag.
std::uint16_t InboxLinkFlags(std::uint32_t kind, bool receipt_requested, int priority) {
  std::uint16_t flags = 0;
  if (receipt_requested && kind == recipient_kind::kTo) flags |= link_flag::kReceiptWanted;
  if (priority >= 2) {
    flags |= link_flag::kHighPriority;
  } else if (priority == 1) {
    flags |= link_flag::kLowPriority;
  }
  return flags;
}

bool Inserted(Session* session, PageTable& table, bool post_office, std::uint16_t flags, std::uint32_t sequence,
              std::uint32_t slot, DBP container, bool board) {
  std::unique_ptr<TitledFile> file = OpenTitledFile(session, table, post_office);
  return InsertMessageLink(session, *file, flags, sequence, slot, container, board).error == err::kOk;
}

// The inbox of the mailbox file of `user`; false when the file cannot be
// opened or has no usable inbox.
bool DeliverToInbox(Session* session, std::uint32_t user, std::uint16_t flags, std::uint32_t sequence,
                    std::uint32_t slot) {
  UserPT* own = session->user_file();
  std::unique_ptr<UserPT> opened;
  UserPT* mailbox = own;
  // The session's own mailbox is used as it is: a second handle on it
  // would share its cached pages.
  if (own == nullptr || user != session->user_number()) {
    // `opened` stays null for the session's own mailbox, so the Close below ends only a handle
    // made here and leaves the session's file open.
    opened = OpenMailboxFile(*session, static_cast<std::int32_t>(user), MailboxWriteMode(*session));
    if (!opened) return false;
    mailbox = opened.get();
  }
  // The inbox id comes from the mailbox's own header; one that is no record place is refused by
  // InsertMessageLink and comes back as false.
  const DBP inbox = mailbox->ReadLong(header::kInbox);
  const bool delivered = Inserted(session, *mailbox, false, flags, sequence, slot, inbox, false);
  if (opened) opened->Close();
  return delivered;
}

}  // namespace

int DeliverToRecipients(std::uint32_t slot, std::uint32_t sequence, bool* ok, bool receipt_requested, int priority,
                        ProgressNotifier* progress, ParList& recipients) {
  Session* session = recipients.session();
  *ok = true;
  // Counts down from the whole list, so a recipient of a kind that no branch takes stays counted
  // as not delivered.
  int not_delivered = static_cast<int>(recipients.Count());
  for (std::uint32_t id = recipients.FirstId(); id != 0; id = recipients.NextId()) {
    const ParList::Node& node = ParList::Of(*recipients.current_node());
    const std::uint32_t kind = node.kind;
    bool delivered = false;
    if (kind == recipient_kind::kBoard) {
      // A board that cannot be reached or is full counts as undelivered but leaves `*ok` true.
      UserPT* dirvault = session->post_office_table();
      delivered = dirvault != nullptr && Inserted(session, *dirvault, true, 0, sequence, slot, node.value, true);
    } else if (kind == recipient_kind::kOwnFolder) {
      UserPT* own = session->user_file();
      // The link goes in already read, so the folder's unread count does not rise.
      delivered = own != nullptr && Inserted(session, *own, false, link_flag::kRead, sequence, slot, node.value, false);
      if (own == nullptr) *ok = false;
    } else if ((kind & (recipient_kind::kBcc | recipient_kind::kInboxBits)) != 0) {
      delivered = DeliverToInbox(session, node.user_number, InboxLinkFlags(kind, receipt_requested, priority),
                                 sequence, slot);
      if (delivered && progress != nullptr) progress->Step(1);
      // Any failure in DeliverToInbox clears `*ok`, a refused link as well as a file that did not
      // open; the loop still goes on to the next recipient.
      if (!delivered) *ok = false;
    }
    if (delivered) --not_delivered;
  }
  return not_delivered;
}

}  // namespace po
