/*
 * Builds the receipt completely, then sends it by Add with a null source; when allocation fails,
 * nothing is sent.
 */
#include "messages/lists/return_receipt.h"

#include <memory>
#include <new>

#include "engine/base/progress_notifier.h"
#include "messages/lists/receipt.h"

namespace po {

void SendReturnReceipt(Msg& source) {
  ProgressNotifier notice(source.session(), ProgressKind::kMessageDeleteCopyMove, nullptr, 0);
  std::unique_ptr<Receipt> receipt(new (std::nothrow) Receipt(source));
  if (receipt) receipt->Add(nullptr, 0, nullptr);
}

}  // namespace po
