#pragma once
// Puts a Macintosh file given as an AppleSingle file into a draft as a
// Macintosh file item: the data fork in content stream 8, the resource
// fork in 0x28 and the information record (icon, Finder information,
// dates) in 0x18. The file is read only, and untrusted: nothing of it is
// stored unless all of it reads as it should.

#include <cstdint>

#include "engine/base/engine_object.h"
#include "vim/buffer_desc.h"
#include "vim/vim_status.h"

namespace po::vim {

class VimSession;

// Content codes of a Macintosh file item.
inline constexpr std::int32_t kDataForkStream = 8;
inline constexpr std::int32_t kResourceForkStream = 0x28;
inline constexpr std::int32_t kMacInfoStream = 0x18;

// Adds an item titled `title` to the draft's item list `items` and fills
// it from the AppleSingle file at `path` (at most 78 characters, else 5).
// When the title is empty the file's real name, else the path, titles the
// item. 22 when the file cannot be opened; 1 for a file that is not
// AppleSingle or that does not hold together (its table or an entry
// outside it, an icon, dates or Finder information of another size, a
// fork that cannot be read whole); 24 for a file shorter than its header;
// 8 when a content stream cannot be opened; the mapped engine result when
// the item cannot be added. A file without Finder information gets no
// information record, and then, when it brought a resource fork, status 1
// with engine code -4. On every failure no item is left.
VimStatus ImportAppleSingleFile(VimSession* session, const char* title, const char* path, EngineObject* items);

// Copies the content `source` describes (a range of a file: its name, the
// offset as position and the length as size; or memory) into a new
// content stream `content_code` of the current item of `items`. 8 when
// the stream cannot be opened, 1 when the source cannot be read whole or
// a write or the close falls short.
VimStatus CopyToContentStream(VimSession* session, const VimBufferDesc& source, std::int32_t content_code,
                              EngineObject* items);

}  // namespace po::vim
