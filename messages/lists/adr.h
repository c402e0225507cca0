#pragma once
// Adr: the address list of a message, the record-field list over the
// author or recipient address fields of its record. An address is its
// field (the directory's display form of the name), the route fields that
// follow it (the post offices through which it is reached, nearest
// first) and at most one alias field. Adding an address resolves it
// against the directory, the folders, the boards and the public lists,
// and keeps the record's recipient list in step; deleting takes the
// address with its route and alias and its recipient away.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/dbp.h"
#include "messages/record/head_iter.h"

namespace po {

class ParList;

namespace address_kind {
inline constexpr std::uint32_t kAuthor = 0x2;
inline constexpr std::uint32_t kTo = 0x8;
inline constexpr std::uint32_t kToCopy = 0x10;
inline constexpr std::uint32_t kFolder = 0x100;
inline constexpr std::uint32_t kBoard = 0x200;
inline constexpr std::uint32_t kToList = 0x400;
inline constexpr std::uint32_t kCc = 0x800;
inline constexpr std::uint32_t kCcCopy = 0x1000;
inline constexpr std::uint32_t kCcList = 0x2000;
inline constexpr std::uint32_t kRoute = 0x8000;
inline constexpr std::uint32_t kUndelivered = 0x10000;
inline constexpr std::uint32_t kBcc = 0x20000;
inline constexpr std::uint32_t kBccCopy = 0x40000;
inline constexpr std::uint32_t kAlias = 0x100000;
// The selectors the openers pass.
inline constexpr std::uint32_t kRecipients = 0x63C18;
inline constexpr std::uint32_t kNewRecipients = 0x63F18;  // folders and boards too
inline constexpr std::uint32_t kAuthorSelector = 0x10000002;
inline constexpr std::uint32_t kUndeliveredSelector = 0x10000;
}  // namespace address_kind

class Adr : public HeadIter {
 public:
  static constexpr AttributeCode kDisplayName = 0x10000007;
  static constexpr AttributeCode kName = 0x10000003;

  Adr(EngineObject* parent, std::uint32_t selector);
  Adr(EngineObject* parent, std::shared_ptr<HeadBuf> record, std::uint32_t selector);

  // 0x10000007: name, " (alias)" when an alias follows, " at " and the
  // first hop when a route follows; null without a buffer.
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  // 0x10000003: the first address equal, case-blind, to the key in its
  // log-in normal form; its index, 0 when none (keys over 127 characters
  // find none).
  std::uint32_t Find(AttributeCode code, const void* key, int mode) override;
  // Adds the address the source's current record names (a directory
  // entry, folder, board, list, participant, or another list's address,
  // resolved). 0, or -1, -2 (full), -14 (unknown), -37 (duplicate).
  std::int16_t Add(EngineObject* source, std::uint32_t kind, const String* name) override;
  // Removes the current address with its route and alias fields and its
  // recipient. 0 or -1.
  std::int16_t Delete() override;

  // Appends a directory entry (an alias resolved, the alias kept in an
  // alias field) with the route to it; false when it does not fit (the
  // half-written address goes again) or the entry cannot be read.
  bool AddEntry(DBP entry, std::uint32_t kind);
  // Appends `name` with a route through `entry` and the entries it links
  // to; false when it does not fit.
  bool AddNamedAddress(std::uint32_t kind, std::string_view name, DBP entry);
  // The offset of the address naming the directory cursor's entry, or 0.
  std::uint32_t FindEntry(EngineObject* directory);
  // The offset of a user address of that name: without a post office one
  // with no route, with one whose first hop is that post office; or 0.
  std::uint32_t FindAddressField(std::string_view name, const std::string* post_office);
  // Makes the post office (this one when none) the last hop of the
  // author's route, once; false when the record is full.
  bool AddRoute(const std::string* post_office);

  // The record's recipient list, or null.
  ParList* Recipients();
  std::string OwnPostOfficeName() const;

 private:
  struct Hop {
    std::uint32_t index = 0;  // 1-based, 0 for none
    DBP entry = 0;
  };
  std::int16_t AddResolved(Adr& source, std::uint32_t kind, const String* name);
  std::int16_t AddThroughDirectory(std::uint32_t kind, const std::string& name, const std::string& alias,
                                   const std::vector<std::string>& own_route,
                                   const std::vector<std::string>& author_route, Hop author_hop);
  std::int16_t AddRouted(std::uint32_t kind, const std::string& name, const std::vector<std::string>& own_route,
                         const std::vector<std::string>& author_route, Hop author_hop, Hop own_hop);
  // Appends the post offices reached from `entry` (setting `*routed` when
  // there was one); false when full.
  bool AppendRouteFrom(DBP entry, bool* routed = nullptr);
  bool AppendRoute(std::string_view post_office);
  Hop LastKnownHop(const std::vector<std::string>& route) const;
  std::int16_t DeleteListAddress(std::uint32_t field);
  std::int16_t DeleteOtherAddress(std::uint32_t field, std::uint32_t kind);
  void RemoveRecipient(std::uint32_t value);
  void DeleteAddressFields(std::uint32_t field);
  // AddEntry and AddNamedAddress without their roll-back; `*appended` is
  // the name once its field is in the record.
  bool AppendEntry(DBP entry, std::uint32_t kind, std::string* appended);
  bool AppendNamedAddress(std::uint32_t kind, std::string_view name, DBP entry, std::string* appended);
  // Deletes the address just appended under `appended` (nothing when
  // empty) with its route and alias fields: a record that filled up
  // keeps no half an address.
  void AbandonAddress(std::uint32_t kind, const std::string& appended);
  // The offset of the last address of `kind` with that name, or 0.
  std::uint32_t LastAddressNamed(std::uint32_t kind, const std::string& name);
  void PositionAfterAdd(std::uint32_t old_last);
};

// The route fields behind the field at `field` of `record`, in order, and
// the text of the alias field among them ("" for none).
std::vector<std::string> RouteAfter(HeadBuf& record, std::uint32_t field, std::string* alias = nullptr);

}  // namespace po
