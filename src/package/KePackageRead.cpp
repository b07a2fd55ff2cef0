// Reading packages: the packaged check, loading resource 500, the package report and
// extraction of a packaged scene.
#include "package/KePackage.h"

#include "core/KeError.h"
#include "package/KeZipReader.h"
#include "platform/KeExeResources.h"
#include "platform/KeFileWrite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <strings.h>
#include <unistd.h>

namespace kolm {
namespace {

// Plain substring test, used for the name checks and to spot the scene markers anywhere in an
// entry's path.
bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A name that is safe to take apart and write under a folder of ours.
bool safeEntryName(const std::string& name) {
    // Rejects empty names, absolute names, any backslash and any ".." anywhere, so "a..b.png" is
    // refused too; forward slashes are allowed because only the last component becomes the output
    // file name.
    return !name.empty() && name[0] != '/' && !contains(name, "..") && !contains(name, "\\");
}

// Skip entries are not extracted, but they still pass the name and link checks in extractFrom
// before being dropped.
enum class Category { Skip, Images, Objects, Scenes };

// Sorts an entry by path and last extension, compared without case: a top-level name not ending in
// .x, .kscn or .kolm is an image, while anything else counts only under "scene_backup/" and only
// as .lwo or .lws. Examples: "wood.png" is Images, "tex/wood.png" is Skip, "scene_backup/ship.LWO"
// is Objects and "kolm.kscn" is Skip.
Category categoryOf(const std::string& name) {
    // Names without any dot, such as "README", are skipped; this also keeps strrchr below from
    // returning null.
    if (name.find('.') == std::string::npos) return Category::Skip;
    const char* ext = std::strrchr(name.c_str(), '.');
    auto is = [ext](const char* e) { return strcasecmp(ext, e) == 0; };
    if (contains(name, "/") || is(".x") || is(".kscn") || is(".kolm")) {
        if (!contains(name, "scene_backup/")) return Category::Skip;
        if (is(".lwo")) return Category::Objects;
        if (is(".lws")) return Category::Scenes;
        return Category::Skip;
    }
    return Category::Images;
}

// These names must match the subfolders created in extractFrom; Skip gets an empty string, but
// Skip entries never reach this.
const char* folderName(Category c) {
    switch (c) {
    case Category::Images: return "Images";
    case Category::Objects: return "Objects";
    case Category::Scenes: return "Scenes";
    case Category::Skip: break;
    }
    return "";
}

// Logs one archive's entries and reads each back. False when any entry fails.
bool reportArchive(const std::string& what, KeZipReader& zip) {
    logLine("%s: %zu entries", what.c_str(), zip.entries().size());
    bool ok = true;
    std::string error;
    // Each entry is streamed with a null output, so nothing is kept in memory, and one claiming
    // more than KE_PACKAGE_MAX_ENTRY fails without being decompressed.
    for (size_t i = 0; i < zip.entries().size(); ++i) {
        const KeZipEntry& e = zip.entries()[i];
        const bool read = zip.read(i, nullptr, KE_PACKAGE_MAX_ENTRY, &error);
        logLine("  %10llu %10llu %08x %s%s%s", static_cast<unsigned long long>(e.size),
                static_cast<unsigned long long>(e.compressedSize), e.crc, keEscapeName(e.name).c_str(),
                read ? "" : "  FAILED: ", read ? "" : error.c_str());
        // Combined after the read, so one failure never stops the later entries from being read
        // and logged.
        ok = ok && read;
    }
    return ok;
}

// The reader borrows bytes for as long as it lives, which this scope keeps true.
bool reportArchive(const std::string& what, const std::string& bytes) {
    KeZipReader zip;
    std::string error;
    if (!zip.open(bytes.data(), bytes.size(), &error)) {
        reportError("%s is not a readable archive: %s", what.c_str(), error.c_str());
        return false;
    }
    return reportArchive(what, zip);
}

// Declared ahead so both public extract functions can share it.
int extractFrom(KeZipReader& zip, const char* folder, uint64_t maxTotal);

}  // namespace

// Packaged when the executable carries a KE_RESOURCE_PACKAGE resource or, failing that, a side
// file; a resource list that cannot be read falls through to the side-file test.
bool keIsPackagedExecutable(const char* executable) {
    std::vector<KeExeResource> list;
    if (keListExeResources(executable, &list, nullptr) == KeResourceStatus::Ok) {
        for (const KeExeResource& r : list)
            if (r.id == KE_RESOURCE_PACKAGE) return true;
    }
    std::error_code ec;
    // The error_code overload makes a missing or inaccessible path yield false instead of
    // throwing.
    return std::filesystem::is_regular_file(keSideFilePath(executable), ec);
}

bool keIsDamagedPackage(const char* executable, std::string* why) {
    // Only a Damaged trailer counts, so a file with no resources at all is not damaged.
    return keCheckExeTrailer(executable, why) == KeResourceStatus::Damaged;
}

int keLoadPackage(const char* executable, std::string* archive) {
    // Any status but Ok gives -1, so a missing package and an unreadable one look alike to the
    // caller.
    if (keReadExeResource(executable, KE_RESOURCE_PACKAGE, archive, nullptr) != KeResourceStatus::Ok) return -1;
    // The bytes pass through keScrambleWords in place before they can be opened as an archive, the
    // same step kePackageInfo applies to each archive resource.
    keScrambleWords(archive->data(), archive->size());
    return 0;
}

int kePackageInfo(const char* file) {
    const std::string name = keEscapeName(file);
    std::vector<KeExeResource> list;
    std::string error;
    KeResourceStatus s = keCheckExeTrailer(file, &error);
    // Resources are listed only when the trailer checks out, so a damaged trailer is reported from
    // its own check.
    if (s == KeResourceStatus::Ok) s = keListExeResources(file, &list, &error);
    if (s == KeResourceStatus::Unreadable || s == KeResourceStatus::Damaged) {
        reportError("%s", keEscapeName(error).c_str());
        return -1;
    }
    if (s == KeResourceStatus::Missing) {
        // No resources: a side file or any other zip archive, read in place (its directory
        // and then each entry), never whole.
        logLine("%s: no resources", name.c_str());
        KeZipReader zip;
        if (!zip.openFile(file, &error)) {
            reportError("%s is not a readable archive: %s", name.c_str(), error.c_str());
            return -1;
        }
        return reportArchive(name, zip) ? 0 : -1;
    }
    bool ok = true;
    for (const KeExeResource& r : list) {
        logLine("Resource %u: %llu bytes at %llu", r.id, static_cast<unsigned long long>(r.size),
                static_cast<unsigned long long>(r.offset));
    }
    // Each id once, its last copy (the one a reader finds).
    std::vector<uint32_t> ids;
    // Walking backwards meets each id's last copy first, and ids holds the ids already handled.
    // For resources 500, 7, 500 in file order, the second 500 is read, 7 is only recorded, and the
    // first 500 is passed over.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (std::find(ids.begin(), ids.end(), it->id) != ids.end()) continue;
        ids.push_back(it->id);
        // Only the archives are read; other resources are listed above.
        if (it->id != KE_RESOURCE_PACKAGE && it->id != KE_RESOURCE_SHADERS) continue;
        std::string bytes;
        if (keReadExeResource(file, it->id, &bytes, &error) != KeResourceStatus::Ok) {
            reportError("%s", keEscapeName(error).c_str());
            ok = false;
            continue;
        }
        keScrambleWords(bytes.data(), bytes.size());
        // The report runs before the &&, so an earlier failure does not keep this archive from
        // being checked.
        ok = reportArchive("Resource " + std::to_string(it->id), bytes) && ok;
    }
    logLine("%s", ok ? "Package OK" : "Package FAILED");
    // Zero only when every archive resource read back whole.
    return ok ? 0 : -1;
}

int keExtractPackage(const void* data, size_t size, const char* folder, uint64_t maxTotal) {
    KeZipReader zip;
    std::string error;
    // The libzip error text is dropped here; only a generic message is recorded.
    if (!zip.open(data, size, &error)) {
        recordErrorBox(-1, "Failed to open archive");
        return -1;
    }
    return extractFrom(zip, folder, maxTotal);
}

int keExtractPackageFile(const char* archive, const char* folder) {
    KeZipReader zip;
    std::string error;
    if (!zip.openFile(archive, &error)) {
        recordErrorBox(-1, "Failed to open archive");
        return -1;
    }
    // Archives on disk are read in place and always get the fixed KE_PACKAGE_MAX_EXTRACT cap.
    return extractFrom(zip, folder, KE_PACKAGE_MAX_EXTRACT);
}

namespace {

int extractFrom(KeZipReader& zip, const char* folder, uint64_t maxTotal) {
    std::string error;
    bool backup = false, scene = false, demo = false;
    // The markers are searched in every entry name before anything is checked or written.
    for (const KeZipEntry& e : zip.entries()) {
        backup = backup || contains(e.name, "scene_backup/");
        scene = scene || contains(e.name, "kolm.kscn");
        demo = demo || contains(e.name, "kolm.demo.ini");
    }
    // A package holding kolm.demo.ini is refused even when it also holds a scene.
    if (demo) {
        recordErrorBox(-1, "only packaged scenes can be extracted");
        return -1;
    }
    if (!backup || !scene) {
        recordErrorBox(-1, "Nothing extracted: this package holds no scene (\"kolm.kscn\" and \"scene_backup/\")");
        return -1;
    }

    char root[1024];
    std::snprintf(root, sizeof root, "%s/%s", folder, "ExeExtract");

    // Everything that would be written is checked before the first folder is made: names,
    // links, that each taken entry reads back whole with its CRC, that no two entries land on
    // one file, and that the whole fits under the cap and on the disk.
    struct Taken {
        // Position in zip.entries(), used for the second read.
        size_t index;
        std::string target;
    };
    std::vector<Taken> taken;
    uint64_t total = 0;
    for (size_t i = 0; i < zip.entries().size(); ++i) {
        const KeZipEntry& e = zip.entries()[i];
        if (e.isFolder) continue;
        const std::string shown = keEscapeName(e.name);
        if (!safeEntryName(e.name)) {
            recordErrorBox(-1, "Refused to extract '%s': the name leaves the extraction folder", shown.c_str());
            return -1;
        }
        if (e.isLink) {
            recordErrorBox(-1, "Refused to extract '%s': it is a link", shown.c_str());
            return -1;
        }
        const Category c = categoryOf(e.name);
        if (c == Category::Skip) continue;
        // Reading through here stops a broken or oversized entry before any folder exists. A
        // successful read also proves the size claim, because read fails unless the stream length
        // equals e.size, so total counts real bytes.
        if (!zip.read(i, nullptr, KE_PACKAGE_MAX_ENTRY, &error)) {
            recordErrorBox(-1, "Failed to extract file %s", shown.c_str());
            return -1;
        }
        // Only the last path component is kept, flattening each entry into its category folder.
        const size_t slash = e.name.rfind('/');
        const std::string base = slash == std::string::npos ? e.name : e.name.substr(slash + 1);
        const std::string target = std::string(root) + "/" + folderName(c) + "/" + base;
        // Flattening can send two entries to one file: "scene_backup/a/ship.lwo" and
        // "scene_backup/b/ship.lwo" both become ExeExtract/Objects/ship.lwo, so the second is
        // refused rather than overwriting the first.
        for (const Taken& t : taken) {
            if (t.target != target) continue;
            recordErrorBox(-1, "Refused to extract '%s': '%s' is extracted to the same file %s", shown.c_str(),
                           keEscapeName(zip.entries()[t.index].name).c_str(), keEscapeName(target).c_str());
            return -1;
        }
        taken.push_back({i, target});
        total += e.size;
    }
    // The cap applies to the sum: three 400 MB entries total 1.2 GB and are refused under a 1 GB
    // cap.
    if (total > maxTotal) {
        recordErrorBox(-1, "Refused to extract: the package unpacks to %llu bytes (at most %llu)",
                       static_cast<unsigned long long>(total), static_cast<unsigned long long>(maxTotal));
        return -1;
    }
    // A negative value means free space is unknown, and this check is skipped.
    const long long free = keFreeSpace(folder);
    if (free >= 0 && total > static_cast<uint64_t>(free)) {
        recordErrorBox(-1, "Refused to extract: the package unpacks to %llu bytes, the disk has %lld free",
                       static_cast<unsigned long long>(total), free);
        return -1;
    }

    // The empty name comes first, so ExeExtract exists before its subfolders are made inside it;
    // these folders stay if later steps fail.
    for (const char* sub : {"", "Images", "Objects", "Scenes"}) {
        char path[1100];
        if (*sub) std::snprintf(path, sizeof path, "%s/%s", root, sub);
        else std::snprintf(path, sizeof path, "%s", root);
        if (keMakeFolderNoFollow(path) != 0) {
            recordErrorBox(-1, "Failed to create directory %s", keEscapeName(path).c_str());
            return -1;
        }
    }
    // What this run wrote goes again when a later write fails (a full disk): never half a set.
    std::vector<std::string> written;
    // Removes only files this run created; folders and files that were already there stay.
    auto undo = [&written] {
        for (const std::string& p : written) ::unlink(p.c_str());
    };
    for (const Taken& t : taken) {
        const KeZipEntry& e = zip.entries()[t.index];
        std::string bytes;
        // The entry is read a second time, now into memory, with the same limit and checks.
        if (!zip.read(t.index, &bytes, KE_PACKAGE_MAX_ENTRY, &error)) {
            recordErrorBox(-1, "Failed to extract file %s", keEscapeName(e.name).c_str());
            undo();
            return -1;
        }
        const std::string shown = keEscapeName(t.target);
        printMessage(KE_INFO | KE_SHOW_BOX, "Extract File '%s'\n", shown.c_str());
        if (keWriteNewFile(t.target.c_str(), bytes.data(), bytes.size()) != 0) {
            recordErrorBox(-1, "Failed to write file %s", shown.c_str());
            undo();
            return -1;
        }
        // Recorded only after a successful write, so undo touches only files this run wrote whole.
        written.push_back(t.target);
    }
    return 0;
}

}  // namespace

}  // namespace kolm
