#pragma once
// The dialogs the gallery can show: each by its class name with its states, made
// on the gallery's fixture (a library in a private data folder and a media folder
// with a cover). A later dialog registers itself by one entry in GalleryDialogs.cpp.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tsm::gallery {

struct Fixture {
    std::string dataFolder;   // the library's databases
    std::string mediaFolder;  // two files and folder.jpg
};

// The dialog to show and what keeps it and its record alive.
struct Made {
    std::shared_ptr<void> owner;
    QWidget* dialog = nullptr;
};

struct Entry {
    std::string dialogClass;
    std::vector<std::string> states;  // the first is the default
    std::function<Made(const std::string& state, const Fixture& fixture)> make;
};

const std::vector<Entry>& Entries();

}  // namespace tsm::gallery
