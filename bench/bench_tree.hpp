#pragma once

// The trees the benchmarks scan: file names of 10 to 40 code points, about
// 40 % of them with non-ASCII text (accents, Greek with a final sigma, CJK,
// emoji, ß, İ), mixed case, spaces, several extensions. Flat (every file in
// one folder) or nested (about 100 files to a folder, three levels of
// folders, some with non-ASCII names). A flat tree can also have every
// other name carry a character that the window shows as a mark.
//
// A tree is made once below bench_root() (bench_folder.hpp) and kept for
// later runs; a marker file written last tells a complete tree from one cut
// short.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_folder.hpp"
#include "platform/text.hpp"

namespace quorvane::bench {

enum class Shape { Flat, Nested };

// Whether names carry characters that the window shows as marks: a
// direction control, a zero-width space, a tab, a line feed, a soft hyphen,
// a byte that is not UTF-8.
enum class Hidden { None, EveryOther };

// A small deterministic generator, so every run makes the same names.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

// The name of file number `i` (unique for each i), as UTF-8 (with
// Hidden::EveryOther, as bytes that need not be UTF-8).
inline std::string file_name(std::uint64_t i, Hidden hidden = Hidden::None)
{
    static const char32_t* const ascii_words[] = {
        U"IMG",   U"photo", U"Scan",   U"report",  U"draft", U"Holiday", U"DSC",
        U"notes", U"final", U"Budget", U"invoice", U"beach", U"Summer",  U"copy",
    };
    static const char32_t* const other_words[] = {
        U"Caf\u00E9",                                               // café
        U"na\u00EFve",                                              // naïve
        U"\u0395\u039B\u039B\u0397\u039D\u0399\u039A\u039F\u03A3",  // ΕΛΛΗΝΙΚΟΣ (final sigma when lowered)
        U"\u03BF\u03B4\u03CC\u03C2",                                // οδός
        U"\u6771\u4EAC\u5199\u771F",                                // 東京写真
        U"\U0001F600",                                              // 😀
        U"\U0001F3D6\uFE0F",                                        // 🏖️
        U"Stra\u00DFe",                                             // Straße
        U"\u0130stanbul",                                           // İstanbul
        U"\u00DCber",                                               // Über
        U"r\u00E9sum\u00E9",                                        // résumé
        U"\uC0AC\uC9C4",                                            // 사진
    };
    static const char32_t* const extensions[] = {U".jpg", U".JPG",    U".png", U".pdf",
                                                 U".txt", U".tar.gz", U".mp4", U""};
    static const char32_t separators[] = {U'_', U'-', U' ', U'.'};

    Random random(i);
    const bool other = random.below(100) < 40;
    const std::size_t length = 10 + random.below(31);  // 10..40 code points in all
    const Text extension = extensions[random.below(std::size(extensions))];
    // The number that makes the name unique ends the stem.
    Text number;
    for (std::uint64_t n = i; n > 0 || number.empty(); n /= 10) {
        number.insert(number.begin(), static_cast<char32_t>(U'0' + n % 10));
    }
    Text stem;
    if (other) {
        stem += other_words[random.below(std::size(other_words))];
        stem += separators[random.below(3)];
    }
    const std::size_t room = length > extension.size() + number.size() + 1
                                 ? length - extension.size() - number.size() - 1
                                 : 0;
    while (stem.size() < room) {
        stem += ascii_words[random.below(std::size(ascii_words))];
        stem += separators[random.below(std::size(separators))];
    }
    stem.resize(std::min(stem.size(), room));
    if (hidden == Hidden::EveryOther && i % 2 == 0) {
        // An escaped byte is written as that byte.
        static const char32_t hidden_characters[] = {0x202E, 0x200B, U'\t', U'\n', 0xAD, 0xDCE9};
        stem.insert(stem.size() / 2, 1, hidden_characters[i / 2 % std::size(hidden_characters)]);
    }
    stem += U'_';
    stem += number;
    return encode_name(stem + extension);
}

// The folder of file number `i` below the top of a nested tree, as UTF-8:
// 100 files to a folder, ten folders to a level.
inline std::string nested_folder(std::uint64_t i)
{
    const std::uint64_t n = i / 100;
    static const char* const names[] = {"Photos", "Caf\xC3\xA9", "\xE6\x9D\xB1\xE4\xBA\xAC",
                                        "Archive", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"};
    return names[n / 1000 % 5] + std::to_string(n / 1000) + "/sub " + std::to_string(n / 10 % 100) +
           "/Folder" + std::to_string(n % 10);
}

// Makes (once) the tree of `files` files and gives its path.
inline std::string tree(std::uint64_t files, Shape shape, Hidden hidden = Hidden::None)
{
    const std::string root = bench_root() + "/" + (shape == Shape::Flat ? "flat-" : "nested-") +
                             (hidden == Hidden::EveryOther ? "hidden-" : "") +
                             std::to_string(files);
    namespace fs = std::filesystem;
    if (fs::exists(root + ".complete")) {
        return root;
    }
    fs::remove_all(root);
    fs::create_directories(root);
    std::string folder;
    int folder_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (std::uint64_t i = 0; i < files; ++i) {
        if (shape == Shape::Nested && i % 100 == 0) {
            folder = nested_folder(i);
            fs::create_directories(root + "/" + folder);
            ::close(folder_fd);
            folder_fd = ::open((root + "/" + folder).c_str(), O_RDONLY | O_DIRECTORY);
        }
        const int fd = ::openat(folder_fd, file_name(i, hidden).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::close(folder_fd);
    std::ofstream(root + ".complete");
    return root;
}

// Makes (once) a tree of folders below bench_root()/`name`, whose folders
// are `folders` (relative paths, each after its parent) with
// `files_per_folder` files each, and gives its path.
inline std::string folder_tree(const std::string& name, const std::vector<std::string>& folders,
                               std::uint64_t files_per_folder)
{
    const std::string root = bench_root() + "/" + name;
    namespace fs = std::filesystem;
    if (fs::exists(root + ".complete")) {
        return root;
    }
    fs::remove_all(root);
    std::uint64_t i = 0;
    for (const std::string& folder : folders) {
        const std::string path = root + "/" + folder;
        fs::create_directories(path);
        for (std::uint64_t n = 0; n < files_per_folder; ++n, ++i) {
            std::ofstream(path + "/" + file_name(i));
        }
    }
    std::ofstream(root + ".complete");
    return root;
}

// A folder name with non-ASCII text in about half of them.
inline std::string folder_name(std::uint64_t i)
{
    static const char* const names[] = {"Photos",
                                        "Caf\xC3\xA9",
                                        "\xE6\x9D\xB1\xE4\xBA\xAC",
                                        "Archive",
                                        "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
                                        "2024 Trip"};
    return names[i % std::size(names)] + (" " + std::to_string(i));
}

// 20 folders of 100 folders each, `files_per_folder` files in each of the
// 2,000 folders below: a wide tree of 2,021 folders.
inline std::string wide_tree(std::uint64_t files_per_folder)
{
    std::vector<std::string> folders;
    for (std::uint64_t top = 0; top < 20; ++top) {
        for (std::uint64_t below = 0; below < 100; ++below) {
            folders.push_back(folder_name(top) + "/" + folder_name(below));
        }
    }
    return folder_tree("wide-2000x" + std::to_string(files_per_folder), folders, files_per_folder);
}

// `depth` folders, the top one included, each inside the one before, with
// `files_per_folder` files each.
inline std::string chain_tree(std::uint64_t depth, std::uint64_t files_per_folder)
{
    std::vector<std::string> folders{""};
    for (std::uint64_t level = 1; level < depth; ++level) {
        folders.push_back(folders.back() + (level == 1 ? "" : "/") + folder_name(level));
    }
    return folder_tree("chain-" + std::to_string(depth) + "x" + std::to_string(files_per_folder),
                       folders, files_per_folder);
}

}  // namespace quorvane::bench
