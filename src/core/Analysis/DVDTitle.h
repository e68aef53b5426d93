#pragma once
// One title of a title set: the program chain it comes from, seen from each of
// its angles.

#include <vector>

#include "core/Analysis/DVDRecords.h"

namespace CDVD {

struct CTitle {
    // Its 1-based position in the title set, which is also its program chain's.
    int Number = 0;
    std::vector<CAngle> Angles;

    // Callers use the number as the number of the title's VOB file.
    int GetVOBNumber() const { return Number; }
    // Sums the cells of every chapter into the chapter and into its angle.
    void ComputeTotals();
};

}  // namespace CDVD
