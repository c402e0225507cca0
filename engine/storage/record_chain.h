#pragma once
// Singly linked chains of records: each record's first field is a long
// link to the next record (0 at the end), and the chain hangs from a link
// (a header field or a field of another record). Writing needs an update
// in progress.

#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

class RecordStore;

// Follows `count` next links from `link`; wherever a link is 0, a zeroed
// record of `size` bytes (at least 4) is made and linked there. Gives the
// DBP reached: the count-th record of the chain (`link` itself for 0).
DBP FollowLinks(DBP link, std::uint32_t size, std::int32_t count, RecordStore& file);

// Takes `record` out of the chain hanging from `link`: its predecessor's
// link (or `link` itself) receives the record's next link. Gives the DBP
// of the link that changed, or 0 when the record is not in the chain. The
// record itself is left as it is.
DBP UnlinkFromChain(DBP link, DBP record, RecordStore& file);

}  // namespace po
