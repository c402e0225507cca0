// Building a return receipt.

#include "messages/lists/receipt.h"

#include <cstring>

#include "engine/base/date_time.h"
#include "messages/items/item.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "messages/streams/item_stream.h"

namespace po {
namespace {

constexpr char kSubjectBefore[] = "Receipt of ";
constexpr char kSubjectAfter[] = " message";
constexpr char kBodyPrefix[] = "Re";
constexpr char kBodySeparator[] = ":";
constexpr char kLineEnd[] = "\r\n";
// The item stream's content code of a text body, and its block size.
constexpr std::int32_t kTextBody = 2;
constexpr std::uint16_t kStreamBlock = 512;
constexpr std::uint16_t kOpenForWriting = 0;

}  // namespace

std::string Receipt::SubjectFor(std::uint32_t date, std::uint32_t time) {
  return kSubjectBefore + FormatDateTime(DateStamp(date), TimeStamp(time)) + kSubjectAfter;
}

// No blank follows the colon, unlike in a reply's subject: "Lunch" gives "Re:Lunch" and CR LF.
std::string Receipt::BodyFor(const std::string& subject) {
  return std::string(kBodyPrefix) + kBodySeparator + subject + kLineEnd;
}

// The base is built on the session alone, not on the source message, so the receipt starts without
// copies of the source's items. The buffer and both stamps start at zero, so a source without a
// subject still gives the body "Re:" and CR LF. RepeatReceiptRequest runs after the subject is set
// because it places its field by the subject's position.
Receipt::Receipt(Msg& source) : Msg(source.session()) {
  kind_ = kind::kReceipts;
  AddressToAuthorOf(source);
  char subject[256] = {};
  source.GetAttribute(msg_attr::kSubject, subject, sizeof subject);
  const std::string body = BodyFor(subject);
  std::uint32_t date = 0;
  std::uint32_t time = 0;
  source.GetAttribute(msg_attr::kDate, &date, sizeof date);
  source.GetAttribute(msg_attr::kTime, &time, sizeof time);
  SetAttribute(msg_attr::kSubject, SubjectFor(date, time).c_str());
  WriteBody(body);
  RepeatReceiptRequest(source);
}

// The item is added first, since the stream is opened on the item list. A failure in either step
// returns quietly, and the constructor goes on without the body text.
void Receipt::WriteBody(const std::string& body) {
  Item items(this, kItemSelector);
  if (items.Add(nullptr, 0, nullptr) != err::kOk) return;
  ItemStream stream(&items, kStreamBlock);
  if (stream.Open(kTextBody, kOpenForWriting) != err::kOk) return;
  stream.Write(body.data(), static_cast<std::uint32_t>(body.size()));
  stream.Close();
}

void Receipt::RepeatReceiptRequest(Msg& source) {
  const std::shared_ptr<HeadBuf>& from = source.record();
  const std::shared_ptr<HeadBuf>& into = record();
  if (!from || !into) return;
  const std::uint32_t request = from->FindField(field_code::kReceiptWanted);
  if (request == 0) return;
  // Behind the subject; a receipt that kept no subject has it in front of
  // its author, where leading fields go.
  std::uint32_t at = into->FindField(field_code::kSubjectText);
  // NextField gives the position right behind the subject, where the insertion then pushes later
  // fields back.
  at = at != 0 ? into->NextField(at) : into->FindField(field_code::kAuthor);
  const std::uint8_t length = from->FieldLength(request);
  // Position 0 means no place was found. The insertion reserves exactly the request's length,
  // which the copy below relies on.
  if (at == 0 || !into->InsertField(at, field_code::kIsReceipt, length)) return;
  std::memcpy(into->MutableFieldData(at), from->FieldData(request), length);
  into->SetFieldType(at, field_type::kIsReceipt);
}

}  // namespace po
