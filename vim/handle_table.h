#pragma once
// The objects behind the handles the VIM layer gives out. A handle is a
// slot number and that slot's generation, never an address: a closed,
// forged or stale handle finds nothing, and the slot of a closed handle is
// used again only under a new generation.

#include <cstdint>
#include <memory>
#include <vector>

#include "vim/vim.h"
#include "vim/vim_object.h"

namespace po::vim {

class HandleTable {
 public:
  // The most objects held at once.
  static constexpr std::size_t kMostHandles = 0xFFFF;

  HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Takes the object and answers its new handle, made under the session
  // handle `owner` (VIM_NO_HANDLE: the object is a session, which owns
  // itself). Throws std::bad_alloc when the table cannot grow.
  VimHandle Add(std::unique_ptr<VimObject> object, VimHandle owner);
  // The object of a live handle, else null.
  VimObject* Find(VimHandle handle) const;
  // Runs the object's Close and destroys it; the handle is dead from then
  // on. A Close that ends in a fatal engine error leaves the handle live.
  // An unknown handle is ignored.
  void Close(VimHandle handle);
  // Destroys the object without its Close: the handle is dead from then
  // on. An unknown handle is ignored.
  void Drop(VimHandle handle);
  // The session handle the object was made under (a session's own
  // handle for a session); VIM_NO_HANDLE for an unknown handle.
  VimHandle OwnerOf(VimHandle handle) const;
  // Closes every other handle made under the session handle, newest
  // first.
  void CloseMadeUnder(VimHandle session);
  // Destroys every object without running its Close (the layer is put
  // back as at program start).
  void DiscardAll();

 private:
  struct Slot {
    std::unique_ptr<VimObject> object;
    std::uint16_t generation = 1;
    VimHandle owner = VIM_NO_HANDLE;
    std::uint64_t made = 0;  // order of making
  };
  static VimHandle HandleOf(std::size_t index, std::uint16_t generation);
  const Slot* SlotOf(VimHandle handle) const;
  void Release(std::size_t index);

  std::vector<Slot> slots_;
  std::vector<std::size_t> free_;
  std::uint64_t next_made_ = 0;
};

}  // namespace po::vim
