/*
 * Mounts scratch file systems through FUSE by running external tools and tells why when one cannot
 * be mounted. The public constructors first build the private default one, which makes the mount
 * point, then prepare an image or option list and end in mount(), which sets mounted_ and keeps
 * the command. A step that fails leaves its reason in why_not_ and stops there, so callers check
 * mounted() before using the path. Remounting replays the kept command, and the destructor undoes
 * the mount and the loop device.
 */
#include "fuse_volume.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace quorvane::testing {
namespace {

// Runs a program found on PATH (or in the sbin folders, where mkfs.fat
// lives) with its output discarded; true when it exits with 0.
bool run_quietly(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& arg : command) {
        // posix_spawnp takes pointers to non-const char. They point into the strings of `command`,
        // which outlive the call.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int spawned = ENOENT;
    // The empty prefix searches PATH. Only ENOENT moves on to the next folder; success or another
    // error ends the search. argv[0] stays the plain name whichever prefix is used.
    for (const std::string prefix : {"", "/usr/sbin/", "/sbin/"}) {
        const std::string program = prefix + command.front();
        spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        if (spawned != ENOENT) {
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // `pid` is meaningful only after a successful spawn, so that test comes first. A child ended
    // by a signal counts as failed.
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The first line of the file at `path`, without its end of line and
// trailing blanks; "" where it cannot be read.
std::string first_line(const std::string& path)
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

}  // namespace

FuseVolume::FuseVolume() : mount_point_(dir_ / "mnt") { dir_.folder("mnt"); }

// The order matters: the volume is unmounted before its loop device is detached, and both happen
// before the member dir_ is destroyed.
FuseVolume::~FuseVolume()
{
    if (mounted_) {
        run_quietly({"fusermount3", "-u", mount_point_});
    }
    if (!loop_device_.empty()) {
        run_quietly({"losetup", "-d", loop_device_});
    }
}

FuseVolume::FuseVolume(FatImage) : FuseVolume()
{
    if (!fuse_present()) {
        return;
    }
    const std::string image = dir_ / "fat.img";
    dir_.file("fat.img");
    // truncate stretches the empty file to 4 << 20 = 4194304 bytes, which gives mkfs.fat a size to
    // format.
    if (::truncate(image.c_str(), 4 << 20) != 0 || !run_quietly({"mkfs.fat", image})) {
        why_not_ = "mkfs.fat (package dosfstools) could not make a FAT image";
        return;
    }
    mount({"fusefat", "-o", "rw+", image, mount_point_},
          "fusefat (package fusefat) could not mount the FAT image");
}

FuseVolume::FuseVolume(ExfatImage) : FuseVolume()
{
    const std::string image = make_image("exfat.img", 8 << 20, {"mkfs.exfat"});
    if (image.empty()) {
        return;
    }
    const std::string device = dir_ / "loop-device";
    // run_quietly discards output, so the shell sends the device name losetup prints to a file,
    // which is read back. loop_device_ is set before the mount is tried, so the destructor
    // detaches the device even when mounting fails.
    if (!run_quietly({"sh", "-c", "losetup -f --show '" + image + "' > '" + device + "'"}) ||
        (loop_device_ = first_line(device)).empty()) {
        why_not_ = "no loop device could be attached to the exFAT image (losetup)";
        return;
    }
    mount({"mount.exfat-fuse", loop_device_, mount_point_},
          "exfat-fuse (package exfat-fuse) could not mount the exFAT image");
}

FuseVolume::FuseVolume(NtfsImage) : FuseVolume()
{
    // mkntfs needs --force because the image is a regular file and not a block device.
    const std::string image =
        make_image("ntfs.img", 16 << 20, {"mkntfs", "--quiet", "--fast", "--force"});
    if (!image.empty()) {
        mount({"ntfs-3g", image, mount_point_},
              "ntfs-3g (package ntfs-3g) could not mount the NTFS image");
    }
}

FuseVolume::FuseVolume(LowerCaseNtfsImage) : FuseVolume()
{
    const std::string image =
        make_image("ntfs.img", 16 << 20, {"mkntfs", "--quiet", "--fast", "--force"});
    if (!image.empty()) {
        mount({"lowntfs-3g", "-o", "ignore_case", image, mount_point_},
              "lowntfs-3g (package ntfs-3g) could not mount the NTFS image");
    }
}

FuseVolume::FuseVolume(const FixedInodes& fixed) : FuseVolume()
{
    std::vector<std::string> options{"--fixed-inodes"};
    if (!fixed.unsearchable.empty()) {
        options.push_back("--unsearchable=" + fixed.unsearchable);
    }
    for (const FixedInodes::Failing& rule : fixed.failing) {
        // A rule with text "b" and error 5 becomes "--failing=b:5".
        options.push_back("--failing=" + rule.text + ":" + std::to_string(rule.error));
    }
    mount_pass_through(options, fixed.backing);
}

FuseVolume::FuseVolume(const WithLatency& slow) : FuseVolume()
{
    // The waits are passed as whole milliseconds: 20ms gives "--list-wait=20".
    std::vector<std::string> options{"--list-wait=" + std::to_string(slow.list_wait.count()),
                                     "--lookup-wait=" + std::to_string(slow.lookup_wait.count())};
    if (!slow.unreadable.empty()) {
        options.push_back("--unreadable=" + slow.unreadable);
    }
    for (const FixedInodes::Failing& rule : slow.failing) {
        options.push_back("--failing=" + rule.text + ":" + std::to_string(rule.error));
    }
    mount_pass_through(options, slow.backing);
}

std::string FuseVolume::make_image(const std::string& name, off_t size,
                                   std::vector<std::string> format)
{
    if (!fuse_present()) {
        return {};
    }
    const std::string image = dir_ / name;
    dir_.file(name);
    // The tool's name stays at the front, where the failure message below reads it.
    format.push_back(image);
    if (::truncate(image.c_str(), size) != 0 || !run_quietly(format)) {
        why_not_ = format.front() + " could not format an image";
        return {};
    }
    return image;
}

void FuseVolume::mount_pass_through(std::vector<std::string> options, const std::string& backing)
{
    if (!fuse_present()) {
        return;
    }
#ifdef QUORVANE_PASS_THROUGH_FS
    // The finished command is the program, the options, the backing folder and then the mount
    // point.
    options.insert(options.begin(), QUORVANE_PASS_THROUGH_FS);
    options.insert(options.end(), {backing, mount_point_});
    mount(options, "the test pass-through file system could not mount");
#else
    (void)options;
    (void)backing;
    why_not_ = "the test pass-through file system was not built (libfuse3-dev missing)";
#endif
}

bool FuseVolume::fuse_present()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why_not_ = "/dev/fuse is missing or not usable here, so no FUSE volume can be mounted";
        return false;
    }
    return true;
}

void FuseVolume::mount(const std::vector<std::string>& command, const std::string& failure)
{
    // Kept for remount(), which passes this same vector back in; the assignment is then a
    // self-assignment, which leaves it unchanged.
    mount_command_ = command;
    mounted_ = run_quietly(command);
    if (!mounted_) {
        why_not_ = failure;
    }
}

bool FuseVolume::remount()
{
    // A volume that was never mounted keeps the reason it already has.
    if (!mounted_) {
        return false;
    }
    // When unmounting fails, mounted_ stays true, so the destructor tries once more.
    if (!run_quietly({"fusermount3", "-u", mount_point_})) {
        why_not_ = "the volume could not be unmounted (fusermount3 -u)";
        return false;
    }
    mounted_ = false;
    mount(mount_command_, "the volume could not be mounted again");
    return mounted_;
}

bool FuseVolume::remount_with_new_numbers()
{
    std::uint64_t highest = 0;
    std::error_code error;
    // The walk reports errors through `error`, which ends the loop and is checked after it. lstat
    // takes the number of a symbolic link itself, not of its target.
    for (auto entry = std::filesystem::recursive_directory_iterator(mount_point_, error);
         !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        struct stat st;
        if (::lstat(entry->path().c_str(), &st) == 0) {
            highest = std::max<std::uint64_t>(highest, st.st_ino);
        }
    }
    if (error) {
        why_not_ = "the volume could not be walked: " + error.message();
        return false;
    }
    const std::string others = mount_point_ + "/others";
    // A folder left by an earlier call is used again, as are the files in it, which are opened
    // without O_EXCL.
    if (::mkdir(others.c_str(), 0755) != 0 && errno != EEXIST) {
        why_not_ = "no folder could be made for the other files";
        return false;
    }
    for (std::uint64_t i = 0; i < highest; ++i) {
        const int made =
            ::open((others + "/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
        if (made < 0) {
            why_not_ = "the other files could not be made";
            return false;
        }
        ::close(made);
    }
    if (!remount()) {
        return false;
    }
    // Looking up each file makes the kernel meet it, which uses up the low numbers. With a highest
    // number of 5 and numbering from 2, "others" takes 2 and files "0" to "4" take 3 to 7, so a
    // file met later gets 8 or more. This must run before anything else on the new mount is looked
    // up.
    for (std::uint64_t i = 0; i < highest; ++i) {
        struct stat st;
        if (::stat((others + "/" + std::to_string(i)).c_str(), &st) != 0) {
            why_not_ = "the other files are gone from the volume mounted again";
            return false;
        }
    }
    return true;
}

}  // namespace quorvane::testing
