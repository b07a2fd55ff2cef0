/*
 * Wraps libzip to open an archive from memory or from a file and to read its entries under size
 * limits. Both open paths build a zip source and hand it to openSource, which opens it read-only
 * with consistency checks and then has list fill m_entries from each entry's stat and external
 * attributes. Opening must succeed before entries() or read() are used. read streams one entry in
 * 16 KiB pieces and refuses it when the stream length differs from the size the directory gave.
 */
#include "package/KeZipReader.h"

#include <sys/stat.h>
#include <zip.h>

namespace kolm {

KeZipReader::~KeZipReader() {
    // Discarding closes the handle without writing anything back.
    if (m_zip) zip_discard(m_zip);
}

bool KeZipReader::open(const void* data, size_t size, std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    return openSource(zip_source_buffer_create(data, size, 0, &ze), ze, error);
}

bool KeZipReader::openFile(const char* path, std::string* error) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes, while directories, devices
    // and pipes are refused before libzip sees them.
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = "not a regular file";
        return false;
    }
    zip_error_t ze;
    zip_error_init(&ze);
    return openSource(zip_source_file_create(path, 0, -1, &ze), ze, error);
}

bool KeZipReader::openSource(zip_source_t* src, zip_error_t& ze, std::string* error) {
    if (src) {
        m_zip = zip_open_from_source(src, ZIP_CHECKCONS | ZIP_RDONLY, &ze);
        // On success the archive owns src; only on failure is it freed here.
        if (!m_zip) zip_source_free(src);
    }
    if (!m_zip) {
        // ze holds the cause from whichever step failed, making the source or opening it.
        if (error) *error = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    zip_error_fini(&ze);
    return list(error);
}

bool KeZipReader::list(std::string* error) {
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry with no stat or no name fails the whole listing; a missing size, compressed
        // size or CRC becomes 0 instead.
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            if (error) *error = "Failed to stat file";
            return false;
        }
        KeZipEntry e;
        e.index = static_cast<uint64_t>(i);
        e.name = st.name;
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        e.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        e.isFolder = !e.name.empty() && e.name.back() == '/';
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_zip, e.index, 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            // Unix archivers keep st_mode in the top 16 bits: 0xA1FF0000 shifts to 0120777, a
            // symbolic link. Entries made on other systems keep isLink false.
            e.isLink = S_ISLNK(attributes >> 16);
        }
        m_entries.push_back(std::move(e));
    }
    return true;
}

bool KeZipReader::read(size_t i, std::string* out, uint64_t limit, std::string* error) const {
    // at() throws std::out_of_range for a bad index rather than returning false.
    const KeZipEntry& e = m_entries.at(i);
    // The claim is checked before opening, so an oversized entry costs no decompression.
    if (e.size > limit) {
        if (error) *error = "entry claims " + std::to_string(e.size) + " bytes";
        return false;
    }
    zip_file_t* f = zip_fopen_index(m_zip, e.index, 0);
    if (!f) {
        if (error) *error = zip_strerror(m_zip);
        return false;
    }
    // Cleared only once the entry has opened; after a later failure out may hold a partial prefix.
    if (out) out->clear();
    char buffer[1 << 14];
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
        if (n < 0) {
            if (error) *error = zip_error_strerror(zip_file_get_error(f));
            ok = false;
            break;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // More data than the entry claims: the stream is not what the directory says.
        if (total > e.size) {
            if (error) *error = "entry holds more bytes than it claims";
            ok = false;
            break;
        }
        if (out) out->append(buffer, static_cast<size_t>(n));
    }
    // A stream that ends early is refused as well, so on success total equals e.size exactly.
    if (ok && total != e.size) {
        if (error) *error = "entry holds fewer bytes than it claims";
        ok = false;
    }
    zip_fclose(f);
    return ok;
}

}  // namespace kolm
