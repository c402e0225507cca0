// The item lists' special attribute codes: the current item's content
// moved to and from DOS files (and, for a text item, memory) through the
// item filters.

#include <cstring>
#include <string>

#include "engine/flat/flat_api.h"
#include "engine/flat/message_objects.h"
#include "messages/items/item.h"
#include "messages/streams/pcx_file.h"
#include "messages/streams/snap_filter.h"
#include "messages/streams/text_file.h"
#include "messages/streams/text_item.h"

namespace po {
namespace {

// Largest single read of CopyToArea: 1,300 bytes are asked for as 512, 512 and 276.
constexpr std::uint32_t kPiece = 512;

// GetAttribute answers with the buffer's own address when it has filled it; on other answers the
// type is 0, which ExportByType treats as nothing to export.
std::int32_t ItemTypeOf(EngineObject* items) {
  std::uint16_t type = 0;
  return items->GetAttribute(kAttrItemType, &type, sizeof type) == &type ? type : 0;
}

// Copies the stream of `code` into `area` (at most `size` bytes): 0, -16
// when it is missing, -1 when it does not fit or comes out short.
EngineError CopyToArea(TextItem& item, std::int32_t code, char* area, std::uint32_t size) {
  const std::uint32_t length = item.StreamSize(code);
  // A failed Open, not a length of 0, is what marks the stream as missing.
  if (item.Open(0, code) != 0) return err::kNoContent;
  if (length > size) {
    item.Close(0);
    return err::kFailure;
  }
  std::uint32_t read = 0;
  while (read < length) {
    const std::uint32_t n = std::min(kPiece, length - read);
    const std::int32_t got = item.Read(code, n, area + read);
    // Without progress the loop would never end; the short total then gives -1.
    if (got <= 0) break;
    read += static_cast<std::uint32_t>(got);
  }
  item.Close(0);
  return read == length ? err::kOk : err::kFailure;
}

// One part of the text-item record: exported to the file it names (0:3)
// or copied into its area. A missing stream sets it to null.
EngineError GetPart(TextItem& item, TextFile& file, AttributeCode code, std::int32_t stream_code, char** part,
                    std::uint32_t size) {
  if (*part == nullptr) return err::kOk;
  const std::int32_t mode = stream_code == 0 ? 2 : stream_code;
  // The same pointer is a file name for code 3 and a destination for other codes, where size
  // limits it. Body code 0 becomes 2 on both ways.
  const EngineError got = code == 3 ? static_cast<EngineError>(file.ExportToFile(mode, *part))
                                    : CopyToArea(item, stream_code == 0 ? 2 : stream_code, *part, size);
  if (got == err::kNoContent) {
    *part = nullptr;
    return err::kOk;
  }
  return got;
}

EngineError GetTextRecord(EngineObject* items, AttributeCode code, TextItemTransfer* record) {
  TextItem item(items);
  TextFile file(&item);
  EngineError first = err::kOk;
  // A braced list is evaluated left to right, so body, attributes and raw run in this order. All
  // three run even after a failure, and the first failure is returned.
  const EngineError results[] = {
      GetPart(item, file, code, 0, &record->body, record->body_size),
      GetPart(item, file, code, 1, &record->attributes, record->attributes_size),
      GetPart(item, file, code, -1, &record->raw, record->raw_size),
  };
  for (EngineError result : results) {
    if (first == err::kOk) first = result;
  }
  std::uint16_t word = 0;
  // The field changes only when the read succeeds, and it keeps the low byte: 0x0102 becomes 0x02.
  if (file.Read(0x40, 0, &word) == 0) record->attribute_class = static_cast<std::uint8_t>(word);
  if (file.Read(0x20, 0, &word) == 0) record->body_class = word;
  return first;
}

EngineError ExportByType(EngineObject* items, AttributeCode code, void* buffer) {
  const char* name = static_cast<const char*>(buffer);
  // What buffer means follows from type and code: a record for a text item unless the code is 8, a
  // file name otherwise. Types without a case here give 0 and write nothing.
  switch (ItemTypeOf(items)) {
    case item_type::kText: {
      if (code == 8) {
        TextItem item(items);
        return static_cast<EngineError>(TextFile(&item).ExportToFile(2, name));
      }
      return GetTextRecord(items, code, static_cast<TextItemTransfer*>(buffer));
    }
    case item_type::kImage: return static_cast<EngineError>(SnapFilter(items).ExportToFile(name));
    case item_type::kFile: {
      TextItem item(items);
      return static_cast<EngineError>(TextFile(&item).ExportToFile(code == 10 ? 10 : 8, name));
    }
    case item_type::kFax: return static_cast<EngineError>(PCXFile(items).ExportPcx(name));
    default: return err::kOk;
  }
}

EngineError SetTextRecord(EngineObject* items, const TextItemTransfer& record) {
  TextItem item(items);
  TextFile file(&item);
  EngineError first = err::kOk;
  // Keeps the first failure while the later steps still run.
  const auto note = [&first](std::int32_t result) {
    if (first == err::kOk) first = static_cast<EngineError>(result);
  };
  if (record.body != nullptr) note(file.ImportFile(2, record.body));
  if (record.attributes != nullptr) note(file.ImportFile(1, record.attributes));
  if (record.raw != nullptr) note(file.ImportFile(-1, record.raw));
  // The class words come after the imports and are written even when all three parts are null.
  const std::uint16_t body_class = record.body_class;
  const std::uint16_t attribute_class = record.attribute_class;
  note(file.Write(0x20, 0, &body_class));
  note(file.Write(0x40, 0, &attribute_class));
  return first;
}

}  // namespace

EngineError GetItemContent(EngineObject* items, AttributeCode code, void* buffer, std::size_t size) {
  if (items == nullptr || buffer == nullptr) return err::kFailure;
  // These codes ask for the length of the body, the attributes and the raw stream, in that order,
  // and need room for 32 bits.
  if (code == 0x100 || code == 0x200 || code == 0x400) {
    if (size < sizeof(std::uint32_t)) return err::kForeignBuffer;
    TextItem item(items);
    const std::uint32_t length = item.StreamSize(code == 0x100 ? 2 : code == 0x200 ? 1 : -1);
    std::memcpy(buffer, &length, sizeof length);
    return err::kOk;
  }
  return ExportByType(items, code, buffer);
}

EngineError SetItemContent(EngineObject* items, AttributeCode code, const void* value) {
  if (items == nullptr || value == nullptr) return err::kFailure;
  const char* name = static_cast<const char*>(value);
  // The code alone picks the filter here, unlike ExportByType, which goes by the item's type. For
  // 2 and 8 it doubles as ImportFile's mode; for 3 value points to a record, not a name.
  switch (code) {
    case 2:
    case 8: {
      TextItem item(items);
      return static_cast<EngineError>(TextFile(&item).ImportFile(static_cast<std::int32_t>(code), name));
    }
    case 16: return static_cast<EngineError>(PCXFile(items).ImportPcx(name));
    case 3: return SetTextRecord(items, *static_cast<const TextItemTransfer*>(value));
    default: return err::kFailure;
  }
}

}  // namespace po
