/*
 * Hands out one shared CIntakeSteps, built on the first call.
 */
#include "core/Library/IntakeSteps.h"

CIntakeSteps* CIntakeSteps::None() {
    static CIntakeSteps none;
    return &none;
}
