#include "vim/rich_text_lines.h"

namespace po::vim {

std::unique_ptr<RichTextLines> OpenRichTextLines(RtfSource&) { return nullptr; }

}  // namespace po::vim
