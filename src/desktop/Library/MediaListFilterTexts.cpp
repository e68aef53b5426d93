#include "desktop/Library/MediaListFilterTexts.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QString>
#include <algorithm>

#include "core/Database/Main/DB.h"

namespace {
template <typename String>
void AppendPlain(String& text, std::string_view value) {
    if (value.empty()) return;
    const size_t at = text.size();
    text.append(value);
    bool ascii = true;
    for (size_t i = at; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 128)
            ascii = false;
        else if (c >= 'A' && c <= 'Z')
            text[i] = static_cast<char>(c - 'A' + 'a');
    }
    if (!ascii) {
        text.resize(at);
        const QByteArray lower =
            QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).toLower().toUtf8();
        text.append(lower.constData(), static_cast<size_t>(lower.size()));
    }
    text += '\n';
}
}  // namespace

void CMediaListFilterTexts::AddPlain(std::string& text, std::string_view value) { AppendPlain(text, value); }

void CMediaListFilterTexts::AddPlain(Buffer& text, std::string_view value) { AppendPlain(text, value); }

std::shared_ptr<const CMediaListFilterTexts::Texts> CMediaListFilterTexts::Latest() const {
    if (!m_State) return nullptr;
    std::lock_guard<std::mutex> guard(m_State->lock);
    return m_State->latest;
}

void CMediaListFilterTexts::Start(std::shared_ptr<const CDBListedFiles> files, Ready ready) {
    Cancel();
    if (!files || files->Empty()) return;
    m_State = std::make_shared<State>();
    m_Thread = std::thread([state = m_State, files = std::move(files), ready = std::move(ready)] {
        Read(state, *files, ready);
        // The thread's connection closes with the thread.
    });
}

void CMediaListFilterTexts::Cancel() {
    if (!m_Thread.joinable()) return;
    m_State->cancelled = true;
    {
        std::lock_guard<std::mutex> guard(m_State->lock);
        if (m_State->connection) sqlite3_interrupt(m_State->connection);
    }
    m_Thread.join();
    m_State.reset();
}

namespace {
// The texts of every file, in file order; `people` (sorted by file) are added to theirs.
template <typename Person>
std::shared_ptr<CMediaListFilterTexts::Texts> Build(const CDBListedFiles& files, const std::vector<Person>* people,
                                                    std::string_view peopleText, const std::atomic<bool>& cancelled) {
    auto texts = std::make_shared<CMediaListFilterTexts::Texts>();
    texts->people = people != nullptr;
    texts->starts.reserve(files.Size() + 1);
    // The buffer's whole size up front: growing a buffer of tens of megabytes
    // copies it again at every doubling (lower case rarely changes a length).
    size_t size = peopleText.size() + (people ? people->size() : 0);
    for (size_t i = 0; i < files.Size(); ++i) {
        const CDBListedFiles::Row& row = files.At(i);
        size += row.Title.size + row.Path.size + row.Container.size + row.Album.size + 4;
    }
    texts->text.reserve(size);
    size_t next = 0;
    for (size_t i = 0; i < files.Size(); ++i) {
        if (cancelled) return nullptr;
        const CDBListedFiles::Row& row = files.At(i);
        texts->starts.push_back(static_cast<uint32_t>(texts->text.size()));
        for (CDBListedFiles::Text value : {row.Title, row.Path, row.Container, row.Album})
            CMediaListFilterTexts::AddPlain(texts->text, files.View(value));
        for (; people && next < people->size() && (*people)[next].file == i; ++next)
            CMediaListFilterTexts::AddPlain(texts->text,
                                            peopleText.substr((*people)[next].offset, (*people)[next].size));
    }
    texts->starts.push_back(static_cast<uint32_t>(texts->text.size()));
    return texts;
}
}  // namespace

std::shared_ptr<const CMediaListFilterTexts::Texts> CMediaListFilterTexts::OwnTexts(const CDBListedFiles& files) {
    struct Person {
        uint32_t file, offset, size;
    };
    const std::atomic<bool> running{false};
    return Build<Person>(files, nullptr, {}, running);
}

void CMediaListFilterTexts::Read(const std::shared_ptr<State>& state, const CDBListedFiles& files, const Ready& ready) {
    struct Person {
        uint32_t file, offset, size;
    };
    // The files' own texts first: a filter typed meanwhile searches them.
    std::shared_ptr<const Texts> own = Build<Person>(files, nullptr, {}, state->cancelled);
    // The files' own texts at the window's priority: a keystroke soon after the list
    // is shown would otherwise make them again itself. The library read goes
    // behind the window's own work on a busy machine.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
    CDB* db = CDB::GetDB(false);
    {
        std::lock_guard<std::mutex> guard(state->lock);
        if (state->cancelled || !own) return;
        state->latest = std::move(own);
        state->connection = db->GetConnection();
    }
    // The people texts come in no set order: each is kept with its file's index
    // (ids looked up in a sorted copy) and the texts are put in file order after.
    std::vector<std::pair<long long, uint32_t>> byId(files.Size());
    std::vector<long long> ids(files.Size());
    for (size_t i = 0; i < files.Size(); ++i) {
        ids[i] = files.At(i).ID;
        byId[i] = {ids[i], static_cast<uint32_t>(i)};
    }
    std::sort(byId.begin(), byId.end());
    std::vector<Person> people;
    std::string peopleText;
    const bool read = db->ReadFilePeopleTexts(ids, [&](long long fileID, std::string_view text) {
        const auto found = std::lower_bound(byId.begin(), byId.end(), std::make_pair(fileID, uint32_t{0}));
        if (found == byId.end() || found->first != fileID || text.empty()) return;
        people.push_back({found->second, static_cast<uint32_t>(peopleText.size()), static_cast<uint32_t>(text.size())});
        peopleText.append(text);
    });
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->connection = nullptr;
    }
    if (!read || state->cancelled) return;
    std::stable_sort(people.begin(), people.end(), [](const Person& a, const Person& b) { return a.file < b.file; });
    std::shared_ptr<const Texts> whole = Build(files, &people, peopleText, state->cancelled);
    if (!whole) return;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->latest = whole;
    }
    ready(std::move(whole));
}
