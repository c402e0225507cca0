#pragma once
// The flat call interface: the plain functions through which every program
// reaches the engine. They take opaque handles (sessions, engine objects,
// item streams, plain files), type codes and attribute codes, and return
// engine error codes, ids or counts. The caller owns every handle it gets
// and gives it back through the matching close or delete call. A call on a
// null handle returns its neutral value (0, -1 or -4) and does nothing.

#include <cstddef>
#include <cstdint>

#include "engine/base/attribute_code.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_object.h"
#include "engine/session/session.h"

namespace po {

class File;
class ItemStream;
class ImageReader;

// Codes given to OpenObject.
namespace object_type {
inline constexpr std::uint16_t kDirectory = 128;
inline constexpr std::uint16_t kRecipients = 129;
inline constexpr std::uint16_t kInbox = 130;
inline constexpr std::uint16_t kFolders = 131;
inline constexpr std::uint16_t kBulletinBoards = 132;
inline constexpr std::uint16_t kMessages = 133;
inline constexpr std::uint16_t kItems = 134;
inline constexpr std::uint16_t kContentStreams = 135;
inline constexpr std::uint16_t kPrivateLists = 136;
inline constexpr std::uint16_t kPublicLists = 137;
inline constexpr std::uint16_t kParticipants = 138;
inline constexpr std::uint16_t kForward = 139;
inline constexpr std::uint16_t kReply = 140;
inline constexpr std::uint16_t kAttachedMessages = 141;
inline constexpr std::uint16_t kAuthor = 142;
inline constexpr std::uint16_t kSecurity = 143;
inline constexpr std::uint16_t kArchive = 144;
inline constexpr std::uint16_t kAddressList = 145;
}  // namespace object_type
using ObjectType = std::uint16_t;

// A search criterion object; no program uses it.
class Criteria : public Root {
 public:
  explicit Criteria(std::uint32_t value) : value_(value) {}
  std::uint32_t value() const { return value_; }

 private:
  std::uint32_t value_;
};

// Engine start and stop. InitEngine returns 1.
int InitEngine(std::int16_t value);
void ExitEngine();
// Sets the client name (at most 279 characters are kept) and version that
// new sessions carry.
void SetClientIdentity(const char* name, std::uint16_t version);

// Sessions.
Session* CreateSession(const char* post_office_directory);
int DeleteSession(Session* session);
EngineError LoginSession(Session* session, const char* user_name, const char* password);
EngineError ChangeUserPassword(Session* session, const char* new_password);
EngineError VerifyUserPassword(Session* session, const char* password);
int LogoutSession(Session* session);
// Both give the text length + 1, or 0 when the buffer is too small (the
// buffer is then untouched) or the name cannot be had.
int GetAdministratorName(Session* session, char* buffer, std::size_t size);
int GetPostOfficeName(Session* session, char* buffer, std::size_t size);
EngineError GetUserIdentity(Session* session, char* buffer, std::size_t size, std::uint32_t* number);
// The logged-in user's directory name, last name first (Session::
// GetUserDirectoryName): its length + 1, or 0 when there is none or the
// buffer is too small (the buffer is then untouched).
int GetUserDirectoryName(Session* session, char* buffer, std::size_t size);
int IsAdministrator(Session* session);
int GetLoginState(Session* session);
void SetReceiptMode(Session* session, int flag);
int GetReceiptMode(Session* session);
void SetProgressCallback(Session* session, ProgressCallback callback);
int IsSessionUsable(Session* session);
void SetErrorCallback(Session* session, SessionErrorCallback callback);
void SetClientStamp(Session* session, std::uint16_t a, std::uint16_t b, std::uint32_t value);
int GetApiLevel();
EngineError ReadPostOfficeDate(Session* session, std::int32_t* day);
EngineError ReadPostOfficeWord(Session* session, std::uint16_t* value);
EngineError ReadPostOfficeDateTime(Session* session, std::int32_t* day, std::uint32_t* time);
int EngineAvailable(Session* session);
int GetSessionFlag(Session* session);
int GetPolicyFlag(Session* session);

// Objects. `path` is used only by the archive file (type 144), whose parent
// is the archive's path rather than an object.
EngineObject* OpenObject(Session* session, EngineObject* parent, ObjectType type, const char* path = nullptr);
// The archive file on `path` (type 144) for a program that only reads it:
// a missing file is not made; null when it cannot be opened or is no
// archive.
EngineObject* OpenExistingArchive(Session* session, const char* path);
int CloseObject(EngineObject* object);
ObjectType GetObjectType(EngineObject* object);
int RefreshObject(EngineObject* object);
int ReloadObject(EngineObject* object);
EngineError DeleteEntry(EngineObject* object);
std::uint32_t FirstEntry(EngineObject* object);
std::uint32_t LastEntry(EngineObject* object);
std::uint32_t NextEntry(EngineObject* object);
std::uint32_t PreviousEntry(EngineObject* object);
std::uint32_t CurrentEntry(EngineObject* object);
std::uint32_t CountEntries(EngineObject* object);
std::uint32_t FindEntry(EngineObject* object, AttributeCode code, const void* key, int mode);
std::uint32_t SetObjectTag(EngineObject* object, std::uint32_t tag);
std::uint32_t GetMaxCount(EngineObject* object);
int IsValidEntry(EngineObject* object, std::uint32_t id);
std::uint32_t PositionAtIndex(EngineObject* object, std::uint32_t n);
EngineError AddNamedEntry(EngineObject* container, const char* name);
EngineError AddFromObject(EngineObject* destination, EngineObject* source, std::uint32_t value, const char* name);
EngineError MoveMessage(EngineObject* destination, EngineObject* source, std::uint32_t value, const char* name);
EngineError SendMessage(EngineObject* message);
EngineError SaveDraft(EngineObject* message, int flag);
EngineError CreateDirectoryEntry(EngineObject* directory, const char* name, char location, const char* comment,
                                 const char* address, const char* password);
EngineObject* OpenAddressList(EngineObject* message, std::uint32_t selector);
Criteria* CreateCriteria(std::uint32_t value);
int GetObjectStatus(EngineObject* object);

// Attributes. GetAttribute gives 0 when the object answered in the
// caller's buffer of `size` bytes, -40 otherwise.
EngineError GetAttribute(EngineObject* object, AttributeCode code, void* buffer, std::size_t size);
EngineError SetAttribute(EngineObject* object, AttributeCode code, const void* value);

// The record that the item-list codes get 0:3, 0:9, 0:10 and set 0:3 take
// for a text item: the body (sub-stream 0), the attribute stream (1) and
// the raw content (-1), each a DOS file name (0:3) or an area (0:9, 0:10;
// at most its size is filled), null to leave it out. A get sets a part
// whose stream is missing to null and then gives the two class words.
struct TextItemTransfer {
  char* body = nullptr;
  char* attributes = nullptr;
  char* raw = nullptr;
  std::uint8_t attribute_class = 0;
  std::uint16_t body_class = 0;
  std::uint32_t body_size = 0;
  std::uint32_t attributes_size = 0;
  std::uint32_t raw_size = 0;
};

// Item streams over the current item of an item list.
ItemStream* OpenItemStream(EngineObject* items, std::int32_t content_code, int mode);
EngineError CloseItemStream(ItemStream* stream);
std::uint32_t ReadItemStream(ItemStream* stream, void* buffer, std::uint32_t n);
std::uint32_t WriteItemStream(ItemStream* stream, const void* buffer, std::uint32_t n);
std::uint32_t SeekItemStream(ItemStream* stream, std::uint32_t position, int origin);
std::uint32_t TellItemStream(ItemStream* stream);
EngineError GetItemStreamAttribute(ItemStream* stream, AttributeCode code, void* buffer, std::size_t size);
EngineError SetItemStreamAttribute(ItemStream* stream, AttributeCode code, const void* value);

// The image reader (no program uses it).
ImageReader* OpenImageReader(EngineObject* items);
std::int32_t ReadImage(ImageReader* reader, void* buffer, std::uint32_t n);
std::uint32_t TellImage(ImageReader* reader);
std::uint32_t SeekImage(ImageReader* reader, std::uint32_t offset);
int CloseImageReader(ImageReader* reader);

// Profiles.
EngineError GetProfile(Session* session, int type, int part, void* buffer);
EngineError SetProfile(Session* session, int type, int part, const void* buffer);

// Plain files. The name is the zero-terminated text at byte 7 of
// `name_block`; mode bit 0x80 creates (truncates) the file first, the low
// seven bits are the open mode.
File* OpenPlainFile(Session* owner, const char* name_block, int mode);
EngineError ClosePlainFile(File* file);
std::uint32_t SeekPlainFile(File* file, std::int32_t offset, int origin);
std::int32_t ReadPlainFile(File* file, void* buffer, std::uint32_t n);
std::int32_t WritePlainFile(File* file, const void* buffer, std::uint32_t n);
std::uint32_t PlainFileLength(File* file);
std::uint32_t PlainFileFreeSpace(File* file);

}  // namespace po
