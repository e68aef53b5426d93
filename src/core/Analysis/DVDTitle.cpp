/*
 * Sums the cells of a title into totals for each chapter and each angle. Every total is reset, fed
 * cell by cell and then finished, which settles its minimum and derives its byte rate.
 */
#include "core/Analysis/DVDTitle.h"

#include <algorithm>

namespace CDVD {

namespace {

void Reset(CTotals& totals) {
    totals = CTotals();
    // Starts at the largest value so that the first cell's sector wins the minimum; a total
    // without cells keeps it.
    totals.FirstSector = kNoRate;
}

void Add(CTotals& totals, const CCell& cell) {
    ++totals.Cells;
    totals.Duration += cell.Duration;
    totals.Sectors += cell.Sectors;
    totals.FirstSector = std::min(totals.FirstSector, cell.FirstSector);
    totals.LastSector = std::max(totals.LastSector, cell.LastSector);
    totals.MinimumRate = std::min(totals.MinimumRate, cell.MinimumRate);
    totals.MaximumRate = std::max(totals.MaximumRate, cell.MaximumRate);
}

void Finish(CTotals& totals) {
    if (totals.MinimumRate == kNoRate) totals.MinimumRate = 0;
    if (totals.Duration <= 0) return;
    const double rate = totals.Sectors * 2048.0 / totals.Duration;
    // 1000 sectors in 2 seconds give 1024000 bytes per second. The bound matters because
    // converting a double too large for 32 bits is undefined.
    totals.ByteRate = rate < 4294967295.0 ? static_cast<uint32_t>(rate) : kNoRate;
}

}  // namespace

void CTitle::ComputeTotals() {
    for (CAngle& angle : Angles) {
        Reset(angle.Totals);
        angle.ChaptersWithCells = 0;
        for (CChapter& chapter : angle.Chapters) {
            Reset(chapter.Totals);
            for (const CCell& cell : chapter.Cells) {
                Add(chapter.Totals, cell);
                // The angle is fed from the cells, not from finished chapters, whose minimum of 0
                // for "no rate" would win over every real one.
                Add(angle.Totals, cell);
            }
            Finish(chapter.Totals);
            if (!chapter.Cells.empty()) ++angle.ChaptersWithCells;
        }
        Finish(angle.Totals);
    }
}

}  // namespace CDVD
