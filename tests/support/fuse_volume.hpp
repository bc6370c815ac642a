#pragma once

// Real volumes mounted through FUSE for one test: a FAT image and an exFAT
// image (volumes that ignore case, with neither a no-replace rename nor hard
// links), an NTFS image through lowntfs-3g that stores every name in lower
// case, and pass-throughs of a local folder: one that reports one inode
// number for every file (as union and network volumes can), one that waits
// at every listing and lookup (as a network share does). Each is unmounted
// at the end of the test. Where FUSE or a tool is missing the volume says
// why, and the test skips with that reason.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.hpp"

extern char** environ;

namespace quorvane::testing {

// Runs a program found on PATH (or in the sbin folders, where mkfs.fat
// lives) with its output discarded; true when it exits with 0.
inline bool run_quietly(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& arg : command) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int spawned = ENOENT;
    for (const std::string prefix : {"", "/usr/sbin/", "/sbin/"}) {
        const std::string program = prefix + command.front();
        spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        if (spawned != ENOENT) {
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

class FuseVolume {
public:
    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;
    ~FuseVolume()
    {
        if (mounted_) {
            run_quietly({"fusermount3", "-u", mount_point_});
        }
        if (!loop_device_.empty()) {
            run_quietly({"losetup", "-d", loop_device_});
        }
    }

    // Where the volume is mounted, or why it is not.
    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    const std::string& path() const { return mount_point_; }
    std::string operator/(const std::string& relative) const
    {
        return mount_point_ + "/" + relative;
    }

    // A FAT image of 4 MiB, made with mkfs.fat and mounted with fusefat.
    struct FatImage {};
    explicit FuseVolume(FatImage) : FuseVolume()
    {
        if (!fuse_present()) {
            return;
        }
        const std::string image = dir_ / "fat.img";
        dir_.file("fat.img");
        if (::truncate(image.c_str(), 4 << 20) != 0 || !run_quietly({"mkfs.fat", image})) {
            why_not_ = "mkfs.fat (package dosfstools) could not make a FAT image";
            return;
        }
        mount({"fusefat", "-o", "rw+", image, mount_point_},
              "fusefat (package fusefat) could not mount the FAT image");
    }

    // An exFAT image of 8 MiB, made with mkfs.exfat and mounted with
    // exfat-fuse, which as root mounts block devices only: the image is
    // attached to a loop device first.
    struct ExfatImage {};
    explicit FuseVolume(ExfatImage) : FuseVolume()
    {
        const std::string image = make_image("exfat.img", 8 << 20, {"mkfs.exfat"});
        if (image.empty()) {
            return;
        }
        const std::string device = dir_ / "loop-device";
        if (!run_quietly({"sh", "-c", "losetup -f --show '" + image + "' > '" + device + "'"}) ||
            (loop_device_ = first_line(device)).empty()) {
            why_not_ = "no loop device could be attached to the exFAT image (losetup)";
            return;
        }
        mount({"mount.exfat-fuse", loop_device_, mount_point_},
              "exfat-fuse (package exfat-fuse) could not mount the exFAT image");
    }

    // An NTFS image of 16 MiB through lowntfs-3g with ignore_case, which
    // finds names without regard to case and stores every name in lower
    // case.
    struct LowerCaseNtfsImage {};
    explicit FuseVolume(LowerCaseNtfsImage) : FuseVolume()
    {
        const std::string image =
            make_image("ntfs.img", 16 << 20, {"mkntfs", "--quiet", "--fast", "--force"});
        if (!image.empty()) {
            mount({"lowntfs-3g", "-o", "ignore_case", image, mount_point_},
                  "lowntfs-3g (package ntfs-3g) could not mount the NTFS image");
        }
    }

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
    explicit FuseVolume(const FixedInodes& fixed) : FuseVolume()
    {
        std::vector<std::string> options{"--fixed-inodes"};
        if (!fixed.unsearchable.empty()) {
            options.push_back("--unsearchable=" + fixed.unsearchable);
        }
        for (const FixedInodes::Failing& rule : fixed.failing) {
            options.push_back("--failing=" + rule.text + ":" + std::to_string(rule.error));
        }
        mount_pass_through(options, fixed.backing);
    }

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
    explicit FuseVolume(const WithLatency& slow) : FuseVolume()
    {
        std::vector<std::string> options{
            "--list-wait=" + std::to_string(slow.list_wait.count()),
            "--lookup-wait=" + std::to_string(slow.lookup_wait.count())};
        if (!slow.unreadable.empty()) {
            options.push_back("--unreadable=" + slow.unreadable);
        }
        for (const FixedInodes::Failing& rule : slow.failing) {
            options.push_back("--failing=" + rule.text + ":" + std::to_string(rule.error));
        }
        mount_pass_through(options, slow.backing);
    }

private:
    FuseVolume() : mount_point_(dir_ / "mnt") { dir_.folder("mnt"); }

    // An empty image of `size` bytes formatted by `format` (given the
    // image's path last), or "" with the reason set.
    std::string make_image(const std::string& name, off_t size, std::vector<std::string> format)
    {
        if (!fuse_present()) {
            return {};
        }
        const std::string image = dir_ / name;
        dir_.file(name);
        format.push_back(image);
        if (::truncate(image.c_str(), size) != 0 || !run_quietly(format)) {
            why_not_ = format.front() + " could not format an image";
            return {};
        }
        return image;
    }

    // Mounts `backing` through the test pass-through with `options`.
    void mount_pass_through(std::vector<std::string> options, const std::string& backing)
    {
        if (!fuse_present()) {
            return;
        }
#ifdef QUORVANE_PASS_THROUGH_FS
        options.insert(options.begin(), QUORVANE_PASS_THROUGH_FS);
        options.insert(options.end(), {backing, mount_point_});
        mount(options, "the test pass-through file system could not mount");
#else
        (void)options;
        (void)backing;
        why_not_ = "the test pass-through file system was not built (libfuse3-dev missing)";
#endif
    }

    static std::string first_line(const std::string& path)
    {
        std::string line;
        if (FILE* file = std::fopen(path.c_str(), "r")) {
            char buffer[256];
            if (std::fgets(buffer, sizeof buffer, file) != nullptr) {
                line = buffer;
            }
            std::fclose(file);
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
            line.pop_back();
        }
        return line;
    }

    bool fuse_present()
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_not_ = "/dev/fuse is missing or not usable here, so no FUSE volume can be mounted";
            return false;
        }
        return true;
    }

    void mount(const std::vector<std::string>& command, const std::string& failure)
    {
        // The mount commands return once the volume is mounted.
        mounted_ = run_quietly(command);
        if (!mounted_) {
            why_not_ = failure;
        }
    }

    TempDir dir_;
    std::string mount_point_;
    std::string loop_device_;
    bool mounted_ = false;
    std::string why_not_;
};

}  // namespace quorvane::testing
