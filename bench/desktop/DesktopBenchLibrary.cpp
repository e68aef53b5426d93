/*
 * Fills a media library with folders, pictures and files through the database API, so that the
 * desktop benchmarks have a large one to read. A run points the database at its folder before Make
 * opens a connection. Make looks for a library already there by the title of its main folder and
 * otherwise writes folders, then pictures, then files, since files refer to ids the earlier steps
 * returned. The random generators have fixed seeds, so that separate runs compare.
 */
#include "DesktopBenchLibrary.h"

#include <QBuffer>
#include <QImage>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "../database/BenchLibraryFolder.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"

namespace {
// Make draws an index with random() % 16, so the number of words here and that divisor change
// together.
const char* const kWords[] = {"Love",  "Night", "Summer", "Blue", "Road", "Heart", "Fire",  "Rain",
                              "Dance", "Dream", "Light",  "Song", "Time", "Home",  "River", "Star"};

std::unique_ptr<CDBMetadata> Value(int type, const std::string& text) {
    auto value = std::make_unique<CDBMetadata>();
    value->DataType = type;
    value->Data = text;
    return value;
}

std::unique_ptr<CDBStream> Stream(int type, const char* codec, int width, int height) {
    auto stream = std::make_unique<CDBStream>();
    stream->Type = type;
    stream->Codec = codec;
    stream->Width = width;
    stream->Height = height;
    stream->AspectRatioNum = 16;
    stream->AspectRatioDen = 9;
    stream->Framerate = 23976;
    stream->Channels = 2;
    stream->Samplerate = 48000;
    stream->BitsPerPixel = 24;
    stream->StreamLanguage = "eng";
    return stream;
}

// A picture of its own for each seed: a hue, bands and a grain, so that its JPEG
// is as costly to decode as a video frame's of that size.
std::string Jpeg(int seed) {
    QImage image(160, 90, QImage::Format_RGB32);
    std::mt19937 grain(static_cast<unsigned>(seed));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // With seed 5, the pixel at x = 20, y = 30 has band (25 / 16 + 30 / 12) % 4 = 3, hue
            // (185 + 120) % 360 = 305 and saturation 210. The brightness stays within 110 to 209,
            // inside the range fromHsv accepts.
            const int band = ((x + seed) / 16 + y / 12) % 4;
            const QColor colour =
                QColor::fromHsv((seed * 37 + band * 40) % 360, 120 + band * 30, 110 + static_cast<int>(grain() % 100));
            line[x] = colour.rgb();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes.toStdString();
}
}  // namespace

long long DesktopBenchLibrary::Make(const Shape& shape, bool* written) {
    CDB* db = CDB::GetDB(false);
    const long long videos = db->GetFolderIDBySubtype(1);
    const std::string name = "Everything " + std::to_string(shape.files) + " with pictures";
    if (written) *written = false;
    if (const long long kept = db->GetFolderIDByTitle(name, videos); kept > 0) return kept;
    if (written) *written = true;

    db->BeginTransaction();
    const long long all = db->InsertFolder(32, videos, 0, 19, true, name, "", 4, 0, 0, "/srv/media/");
    // Disk folders two levels deep take most of the folders; the rest are generated levels.
    const int levels = shape.folders / 5;
    // For 25,000 folders: 5,000 levels, 19,999 disk folders wanted and 199 top folders. A top
    // folder counts for 100 with its 99 seasons, so the loops make 19,900 of them.
    const int diskFolders = shape.folders - levels - 1;
    const int top = std::max(1, diskFolders / 100);
    int made = 0;
    std::vector<long long> leaves;
    for (int t = 0; t < top && made < diskFolders; ++t, ++made) {
        const std::string path = "/srv/disk/" + std::to_string(t) + "/";
        const long long parent =
            db->InsertFolder(32, videos, 0, 19, true, "Disk " + std::to_string(t), "", 4, 0, 0, path);
        // The parent is added to made only when the outer loop steps, so made + 1 counts it here:
        // for 7 disk folders, one parent gets 6 seasons.
        for (int s = 0; s < 99 && made + 1 < diskFolders; ++s, ++made)
            leaves.push_back(db->InsertFolder(32, parent, 0, 19, true, "Season " + std::to_string(s + 1), "", 5, 0, 0,
                                              path + std::to_string(s) + "/"));
    }
    const long long tree = db->InsertFolder(31, videos, 0, 19, true, "By Genre", "", 7, 0, 0, "");
    for (int g = 0; g < levels; ++g)
        db->InsertFolder(31, tree, g + 1, 19, true, "Genre " + std::to_string(g), "", 8, 0, 0, "");

    // The draws below form one sequence, so a draw added, removed or moved changes the values of
    // the files after it.
    std::mt19937 random(7);
    std::vector<long long> pictures;
    for (int i = 0; i < kPictures; ++i) {
        const std::string jpeg = Jpeg(i);
        pictures.push_back(db->AddThumbnailImage(reinterpret_cast<const unsigned char*>(jpeg.data()),
                                                 static_cast<int>(jpeg.size()), 0));
    }
    for (int i = 0; i < shape.files; ++i) {
        // By the last digit of i: 0 to 6 give 11, 7 and 8 give 10, 9 gives 12; file 27 is thus an
        // .mp3 and file 39 a .jpg.
        const int kind = i % 10 < 7 ? 11 : (i % 10 < 9 ? 10 : 12);
        CDBItemFile file;
        file.Type = kind;
        file.Title =
            std::string(kWords[random() % 16]) + " " + kWords[random() % 16] + " " + std::to_string(random() % 500);
        file.SortTitle = file.Title;
        file.Path = "/srv/media/" + std::to_string(i) + (kind == 11 ? ".mkv" : kind == 10 ? ".mp3" : ".jpg");
        file.FileName = std::to_string(i);
        file.Extension = kind == 11 ? "mkv" : kind == 10 ? "mp3" : "jpg";
        file.Container = kind == 11 ? "matroska" : kind == 10 ? "mp3" : "jpeg";
        file.FileSize = 1000000LL + random() % 4000000000LL;
        file.Duration = kind == 12 ? 0 : 60000000LL + random() % 7200000000LL;
        file.Bitrate = 128000 + static_cast<int>(random() % 8000000);
        file.Rating = static_cast<int>(random() % 11);
        file.Year = 1970 + static_cast<int>(random() % 55);
        file.Month = 1 + static_cast<int>(random() % 12);
        file.TrackOrder = i % 20;
        file.DateCreated = tsm::OleDateTime(40000.0 + i % 5000);
        file.DateModified = tsm::OleDateTime(41000.0 + i % 5000);
        file.Album = "Album " + std::to_string(random() % 10000);
        file.Artists.push_back(Value(4, "Artist " + std::to_string(random() % 5000)));
        file.Genres.push_back(Value(3, "Genre " + std::to_string(random() % 300)));
        // The count, 0 to 2, is drawn once as the loop starts; the draws in its body do not alter
        // it.
        for (int extra = static_cast<int>(random() % 3); extra > 0; --extra)
            file.Authors.push_back(Value(15, "Creator " + std::to_string(random() % 2000)));
        if (kind == 10) {
            file.AudioStreams.push_back(Stream(10, "mp3", 0, 0));
            file.VideoStreams.push_back(Stream(12, "mjpeg", 500, 500));
            file.AudioStreams.push_back(Stream(10, "aac", 0, 0));
        } else if (kind == 12) {
            for (int s = 0; s < 3; ++s) file.VideoStreams.push_back(Stream(12, "mjpeg", 4000, 3000));
        } else {
            file.VideoStreams.push_back(Stream(11, "h264", 1920, 1080));
            file.AudioStreams.push_back(Stream(10, "ac3", 0, 0));
            file.SubtitleStreams.push_back(Stream(14, "subrip", 0, 0));
        }
        const long long id = db->AddFile(&file, all);
        if (random() % 10 < 8) db->SetItemThumbnail(id, kind, pictures[random() % pictures.size()]);
        // Every fourth file also goes into a season folder: with 19,701 leaves, file 20,000 goes
        // to leaf 299. A very small shape has no leaves, and the test then avoids a modulo by
        // zero.
        if (!leaves.empty() && i % 4 == 0) db->AddFileToFolder(id, leaves[static_cast<size_t>(i) % leaves.size()]);
        // Commits after files 4999, 9999 and so on, which bounds the size of a transaction. A new
        // one is opened at once, so the EndTransaction after the loop has one to close even when
        // the last file ended a batch.
        if (i % 5000 == 4999) {
            db->EndTransaction();
            db->BeginTransaction();
        }
    }
    db->EndTransaction();
    return all;
}

void DesktopBenchLibrary::MakeStudios(CDB& db) {
    // All values are written in one transaction, so finding the last, Studio 19999, means that the
    // others are there too.
    if (db.GetMetadataID(kStudio, "Studio " + std::to_string(kStudios - 1)) != 0) return;
    db.BeginTransaction();
    for (int i = 0; i < kStudios; ++i) db.SetMetadata(kStudio, "Studio " + std::to_string(i));
    db.EndTransaction();
}

DesktopBenchLibrary::Shape DesktopBenchLibrary::FromArguments(int argc, char** argv, bool& smoke) {
    Shape shape;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--smoke")) smoke = true;
    // Stops one short of the end, since these options need a value after them: a trailing --files
    // is ignored. Of repeated options the last one counts.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--files")) shape.files = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--folders")) shape.folders = std::atoi(argv[i + 1]);
    }
    return shape;
}

std::string DesktopBenchLibrary::UseFolder(const char* name, bool& keep) {
    const std::string folder = BenchLibraryFolder(name, keep);
    CDBBase::s_PathToDBs = folder;
    setenv("TESMARIN_DATA_DIR", folder.c_str(), 1);
    return folder;
}
