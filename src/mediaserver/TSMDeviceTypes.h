#pragma once
// What the server's DIDL-Lite writers switch on: the renderer family of a
// definition's `type`, and the kinds of an item's external subtitle entries.

#include <string>

// Renderer families of the definition's `type` whose quirks the writers switch on.
enum TSMDeviceType : int {
    kDeviceSony = 1,
    kDeviceLG = 2,
    kDeviceSamsung = 3,
    kDeviceMicrosoft = 4,
    kDeviceRevo = 5,
    kDeviceReciva = 6,
    kDevicePCHA = 7,
    kDevicePCHC = 8,
    kDeviceSharp = 9,
    kDeviceVizio = 10,
    kDeviceSagem = 11,
};

// Subtitle and metadata file types of an item's external entries.
enum TSMSubtitleType : int {
    kSubtitleSRT = 1,
    kSubtitleSMI = 2,
    kSubtitleSUB = 4,
    kSubtitleMetadata = 16,
    kSubtitleASS = 64,
    kSubtitleMicroDVD = 256,
    kSubtitleIDX = 512,
};

// Bit 0 of a renderer's advanced flags: titles start with a capital letter
// (ASCII only), set in the object itself.
void CapitaliseTitle(std::string& title, int advancedFlags);
