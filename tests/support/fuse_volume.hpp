#pragma once

// Real volumes mounted through FUSE for one test: a FAT image and an exFAT
// image (volumes that ignore case, with neither a no-replace rename nor hard
// links), an NTFS image through ntfs-3g (hard links, no no-replace rename),
// one through lowntfs-3g that stores every name in lower case, and pass-throughs of a local folder: one that reports one inode
// number for every file (as union and network volumes can), one that waits
// at every listing and lookup (as a network share does). Each is unmounted
// at the end of the test. Where FUSE or a tool is missing the volume says
// why, and the test skips with that reason.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace quorvane::testing {

class FuseVolume {
public:
    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;
    ~FuseVolume();

    // Where the volume is mounted, or why it is not.
    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    const std::string& path() const { return mount_point_; }
    std::string operator/(const std::string& relative) const
    {
        return mount_point_ + "/" + relative;
    }

    // Unmounts the volume and mounts it again, as when a stick is plugged
    // in again: the kernel forgets what it knew of every file. False, with
    // the reason set, where that failed; the volume is then no longer
    // mounted.
    bool remount();
    // The same, and then no file gets its old number again by chance: FUSE
    // volumes such as fusefat number files from 2 up in the order the
    // kernel meets them after mounting, so as many other files as the
    // highest number before (in a folder "others" made for them) are met
    // first.
    bool remount_with_new_numbers();

    // A FAT image of 4 MiB, made with mkfs.fat and mounted with fusefat.
    struct FatImage {};
    explicit FuseVolume(FatImage);

    // An exFAT image of 8 MiB, made with mkfs.exfat and mounted with
    // exfat-fuse, which as root mounts block devices only: the image is
    // attached to a loop device first.
    struct ExfatImage {};
    explicit FuseVolume(ExfatImage);

    // An NTFS image of 16 MiB through ntfs-3g, which has hard links but no
    // no-replace rename: a rename there is a link and an unlink.
    struct NtfsImage {};
    explicit FuseVolume(NtfsImage);

    // An NTFS image of 16 MiB through lowntfs-3g with ignore_case, which
    // finds names without regard to case and stores every name in lower
    // case.
    struct LowerCaseNtfsImage {};
    explicit FuseVolume(LowerCaseNtfsImage);

    // The folder `backing` through a pass-through that gives every regular
    // file inode number 42 and one link, and refuses the lookups it is told
    // to refuse.
    struct FixedInodes {
        std::string backing;
        // Folders of this name list their entries, but every lookup inside
        // them fails with EACCES, as where the folder may be read but not
        // searched.
        std::string unsearchable = {};
        // A lookup of an entry whose name holds `text` fails with `error`.
        struct Failing {
            std::string text;
            int error;
        };
        std::vector<Failing> failing = {};
    };
    explicit FuseVolume(const FixedInodes& fixed);

    // The folder `backing` through a pass-through that waits `list_wait`
    // before each listing and `lookup_wait` before each lookup, serving
    // several requests at once so that the waits of parallel requests
    // overlap, as on a network share.
    struct WithLatency {
        std::string backing;
        std::chrono::milliseconds list_wait;
        std::chrono::milliseconds lookup_wait{0};
        // Folders of this name cannot be opened for listing (EACCES), even
        // by root.
        std::string unreadable = {};
        // A lookup of an entry whose name holds `text` fails with `error`,
        // after the wait.
        std::vector<FixedInodes::Failing> failing = {};
    };
    explicit FuseVolume(const WithLatency& slow);

private:
    FuseVolume();

    // An empty image of `size` bytes formatted by `format` (given the
    // image's path last), or "" with the reason set.
    std::string make_image(const std::string& name, off_t size, std::vector<std::string> format);
    // Mounts `backing` through the test pass-through with `options`.
    void mount_pass_through(std::vector<std::string> options, const std::string& backing);
    bool fuse_present();
    // Runs the mount command, which returns once the volume is mounted.
    void mount(const std::vector<std::string>& command, const std::string& failure);

    TempDir dir_;
    std::string mount_point_;
    std::string loop_device_;
    std::vector<std::string> mount_command_;
    bool mounted_ = false;
    std::string why_not_;
};

}  // namespace quorvane::testing
