// The reply: its subject, its author-as-recipient and reply to all.

#include "messages/lists/reply.h"

#include <algorithm>

#include "engine/base/attribute_code.h"
#include "engine/directory/directory.h"
#include "engine/session/session.h"
#include "messages/lists/adr.h"

namespace po {
namespace {

constexpr char kReplyPrefix[] = "Re";
constexpr char kReplySeparator[] = ":";
// A count is kept well inside an int; any subject that large is refused
// for its length anyway.
constexpr long kCountLimit = 99999999;
// The recipients a reply to all takes: every To, Cc and Bcc kind and the
// addresses that could not be delivered.
constexpr std::uint32_t kAllRecipients = 0x73C18;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c, char letter) { return c == letter || c == letter - 'a' + 'A'; }

// The count of the reply prefix at the start of `text`, with `*length`
// the characters it spans; 0 when there is none.
long PrefixCount(std::string_view text, std::size_t* length) {
  if (text.size() < 3 || !IsLetter(text[0], 'r') || !IsLetter(text[1], 'e')) return 0;
  if (text[2] == ':') {
    *length = 3;
    return 1;
  }
  if (text[2] != '[') return 0;
  std::size_t at = 3;
  long count = 0;
  while (at < text.size() && IsDigit(text[at])) {
    count = std::min(count * 10 + (text[at] - '0'), kCountLimit);
    ++at;
  }
  if (at == 3 || at + 1 >= text.size() || text[at] != ']' || text[at + 1] != ':') return 0;
  *length = at + 2;
  return count;
}

}  // namespace

std::string MakeReplySubject(std::string_view subject) {
  long total = 0;
  std::string_view rest = subject;
  for (;;) {
    std::size_t length = 0;
    const long count = PrefixCount(rest, &length);
    if (count == 0) break;
    total = std::min(total + count, kCountLimit);
    rest.remove_prefix(length);
    while (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  if (total == 0) return std::string(kReplyPrefix) + kReplySeparator + " " + std::string(subject);
  return std::string(kReplyPrefix) + "[" + std::to_string(total + 1) + "]" + kReplySeparator + " " +
         std::string(rest);
}

Reply::Reply(Msg& source) : Msg(source) {
  MakeSubject(source);
  AddressToAuthorOf(source);
}

Reply::Reply(Session* session) : Msg(session) {}

std::int16_t Reply::MakeSubject(Msg& source) {
  char subject[kMaxSubjectChars * 4] = {};
  if (source.GetAttribute(msg_attr::kSubject, subject, sizeof subject) == nullptr) return err::kOk;
  const std::string made = MakeReplySubject(subject);
  return SetAttribute(msg_attr::kSubject, made.c_str());
}

std::int16_t Reply::ReplyToAll(Msg& source) {
  Adr from(&source, kAllRecipients);
  Adr into(this, address_kind::kNewRecipients);
  Dir directory(session_);
  for (std::uint32_t id = from.First(); id != 0; id = from.Next()) {
    char name[128] = {};
    if (from.GetAttribute(Adr::kName, name, sizeof name) == nullptr) continue;
    const std::uint32_t entry = directory.Find(MakeAttribute(kAttrText, 3), name, find_mode::kExact);
    if (entry != 0 && entry == session_->entry_dbp()) continue;  // the user answers nobody but the others
    std::uint32_t kind = 0;
    from.GetAttribute(0x40000006, &kind, sizeof kind);
    switch (kind) {
      case address_kind::kToCopy: kind = address_kind::kTo; break;
      case address_kind::kCcCopy: kind = address_kind::kCc; break;
      case address_kind::kBccCopy: kind = address_kind::kBcc; break;
      default: break;
    }
    if (into.Add(&from, kind, nullptr) == err::kFull) return err::kFull;
  }
  return err::kOk;
}

std::int16_t Reply::Add(EngineObject* source, std::uint32_t code, const String* name) {
  Msg* message = AsMessage(source);
  if (message == nullptr) return Msg::Add(source, code, name);
  switch (code) {
    case reply_add::kAuthorAsRecipient: return AddressToAuthorOf(*message);
    case reply_add::kSubject: return MakeSubject(*message);
    case reply_add::kReplyToAll: return ReplyToAll(*message);
    default: return Msg::Add(source, code, name);
  }
}

}  // namespace po
