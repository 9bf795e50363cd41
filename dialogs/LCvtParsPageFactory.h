#pragma once

// The pages of the "Conversion Parameters" window as the window sees them: their order, template
// and caption are the page table's (kCvtParsPages of resources/CvtParsPages.h), and the factory
// makes the page object of each.
//
// The window adds the pages in that order, each closed, through LDialogManager::AddPage with the
// page object MakeCvtParsPage gives and the template and caption of its row.

#include "dialogs/LDialog.h"
#include "resources/CvtParsPages.h"
#include "system/base/XRef.h"

/// A new page object (no window yet) for display position `index` (0 to kCvtParsPageCount - 1),
/// in a shared block, bound to its parameters when its window opens; empty for an index outside
/// the table or when memory runs out.
[[nodiscard]] XRef<LDialog> MakeCvtParsPage(int index);
