/*
 * Classifies one command, already split into words, as read-only or needing the user's approval,
 * and for dangerous cases names a reason and a risk type. judgeProgram checks the risky families
 * first (power, privilege, sudo, disk formatting, dd, rm, tee, firewall), then makes any program
 * outside its known list need approval, and finally applies per-program option rules to the known
 * ones. sudo, timeout, nice and command recurse into judgeProgram on the words they wrap. severity
 * ranks the risk types, and judgeRedirection judges one shell redirection on its own.
 */
#include "ProgramRisk.h"

#include <algorithm>
#include <set>

namespace brivane::server::agents {

namespace {

// Strips any directory, so "/usr/bin/rm" is judged as "rm".
std::string baseName(const std::string &program)
{
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Matches an argument exactly or by its part before "=", so "--output=x" matches "--output"; a
// clustered short option such as "-vo" matches neither.
bool anyArgument(const std::vector<std::string> &args, const std::set<std::string> &names)
{
    return std::any_of(args.begin(), args.end(), [&](const std::string &arg) {
        if (names.count(arg))
            return true;
        const std::size_t equals = arg.find('=');
        return equals != std::string::npos && names.count(arg.substr(0, equals));
    });
}

bool anyArgumentStartsWith(const std::vector<std::string> &args, std::string_view prefix)
{
    return std::any_of(args.begin(), args.end(),
                       [&](const std::string &arg) { return startsWith(arg, prefix); });
}

// Every word not starting with "-" counts, including values of options, e.g. "-u root ls" gives
// root and ls.
std::vector<std::string> positional(const std::vector<std::string> &args)
{
    std::vector<std::string> result;
    for (const std::string &arg : args)
        if (!startsWith(arg, "-"))
            result.push_back(arg);
    return result;
}

// Pure prefix test on the path text, so "/dev/sda1" and "/dev/nvme0n1p2" both count.
bool isBlockDevice(std::string_view path)
{
    for (std::string_view prefix : {"/dev/sd", "/dev/hd", "/dev/vd", "/dev/xvd", "/dev/nvme", "/dev/mmcblk",
                                    "/dev/dm-", "/dev/md", "/dev/loop", "/dev/mapper/", "/dev/disk/"})
        if (startsWith(path, prefix))
            return true;
    return false;
}

bool isPrivilegeFile(std::string_view path)
{
    for (std::string_view prefix : {"/etc/sudoers", "/etc/passwd", "/etc/shadow", "/etc/group",
                                    "/etc/gshadow", "/etc/pam.d", "/etc/ssh/sshd_config", "/root/.ssh"})
        if (startsWith(path, prefix))
            return true;
    // authorized_keys counts in any directory, not only under /root.
    return path.find("authorized_keys") != std::string_view::npos;
}

bool isSystemRoot(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.size() > 2 && path.substr(path.size() - 2) == "/*")
        path.resize(path.size() - 2);
    if (path.empty() || path == "/" || path == "/*" || path == "~" || path == "*" || path == ".")
        return true;
    static const std::set<std::string> top = {
        "/bin",  "/boot", "/dev", "/etc", "/home", "/lib",     "/lib64",   "/opt",       "/proc",   "/root",
        "/sbin", "/srv",  "/sys", "/usr", "/var",  "/usr/bin", "/usr/lib", "/usr/local", "/var/lib"};
    return top.count(path) > 0;
}

Judgement judgeRm(const std::vector<std::string> &args)
{
    // Any short-option cluster containing r or R, e.g. "-rf" or "-Rv", makes the deletion
    // recursive; "--no-preserve-root" also counts.
    bool recursive = false;
    for (const std::string &arg : args) {
        if (arg == "--recursive" || arg == "--no-preserve-root")
            recursive = true;
        else if (startsWith(arg, "-") && !startsWith(arg, "--") &&
                 (arg.find('r') != std::string::npos || arg.find('R') != std::string::npos))
            recursive = true;
    }
    // --no-preserve-root alone is enough for DeleteRoot, whatever the targets are.
    if (anyArgument(args, {"--no-preserve-root"}))
        return needsUser(RiskReason::DeletesSystem, RiskType::DeleteRoot);
    if (recursive)
        for (const std::string &target : positional(args))
            if (isSystemRoot(target))
                return needsUser(RiskReason::DeletesSystem, RiskType::DeleteRoot);
    // Every other rm or rmdir still needs the user, with the default needsUser() judgement.
    return needsUser();
}

Judgement judgeSubcommand(const std::vector<std::string> &args, const std::set<std::string> &readOnlyVerbs)
{
    // The first positional word is taken as the verb, so an option value placed before it becomes
    // the verb: "kubectl -n kube get pods" sees "kube" and needs the user.
    const auto words = positional(args);
    if (words.empty())
        return needsUser();
    return readOnlyVerbs.count(words.front()) ? readOnly() : needsUser();
}

Judgement judgeFirewall(const std::string &program, const std::vector<std::string> &args)
{
    if (program == "iptables" || program == "ip6tables" || program == "iptables-save" ||
        program == "ip6tables-save") {
        // The -save variants only print the current rules.
        if (program.find("-save") != std::string::npos)
            return readOnly();
        bool lists = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string &arg = args[i];
            // The table name after -t is skipped together with it, so "-t nat -L" still counts as
            // listing.
            if (arg == "-t" || arg == "--table") {
                ++i;
                continue;
            }
            // Listing and formatting options are allowed alone or clustered as "-nvL", but lists
            // turns true only when L or S appears.
            if (arg == "-L" || arg == "--list" || arg == "-S" || arg == "--list-rules" || arg == "-n" ||
                arg == "-v" || arg == "--line-numbers" || arg == "-x" || arg == "--numeric" ||
                arg == "--verbose" ||
                (startsWith(arg, "-") && !startsWith(arg, "--") &&
                 arg.find_first_not_of("-LnvSx") == std::string::npos)) {
                lists = lists || arg.find('L') != std::string::npos || arg.find('S') != std::string::npos;
                continue;
            }
            // Positional words are allowed only once a listing option was seen; any other argument
            // means a change.
            if (!startsWith(arg, "-") && lists)
                continue; // a chain name after -L
            return needsUser(RiskReason::ChangesFirewall, RiskType::FirewallChange);
        }
        // Formatting options without -L or -S, e.g. "iptables -n", still need the user.
        return lists ? readOnly() : needsUser(RiskReason::ChangesFirewall, RiskType::FirewallChange);
    }
    if (program == "ufw") {
        const auto words = positional(args);
        if (!words.empty() &&
            (words.front() == "status" ||
             (words.front() == "app" && words.size() > 1 && (words[1] == "list" || words[1] == "info"))))
            return readOnly();
        return needsUser(RiskReason::ChangesFirewall, RiskType::FirewallChange);
    }
    if (program == "nft") {
        const auto words = positional(args);
        if (!words.empty() && words.front() == "list")
            return readOnly();
        return needsUser(RiskReason::ChangesFirewall, RiskType::FirewallChange);
    }
    // firewall-cmd
    if (!args.empty() && std::all_of(args.begin(), args.end(), [](const std::string &arg) {
            return startsWith(arg, "--list") || startsWith(arg, "--get") || startsWith(arg, "--query") ||
                arg == "--state" || startsWith(arg, "--zone") || arg == "--permanent";
        }))
        return readOnly();
    return needsUser(RiskReason::ChangesFirewall, RiskType::FirewallChange);
}

bool simpleSedScript(const std::string &script)
{
    // Addresses and the print/delete commands ("10,20p", "$p", "/x/p"), or one substitution with harmless
    // flags: nothing that writes ("w"), runs ("e") or reads another file ("r").
    if (script.empty())
        return false;
    // For a substitution the character after s is the delimiter; escaped characters are skipped
    // and exactly three unescaped delimiters must appear, e.g. "s/a/b/g" counts 3 and leaves the
    // flags "g".
    if (script[0] == 's' && script.size() > 3) {
        const char delimiter = script[1];
        std::size_t count = 0;
        std::size_t last = 0;
        for (std::size_t i = 1; i < script.size(); ++i) {
            if (script[i] == '\\') {
                ++i;
                continue;
            }
            if (script[i] == delimiter) {
                ++count;
                last = i;
            }
        }
        if (count != 3)
            return false;
        const std::string flags = script.substr(last + 1);
        return flags.find_first_not_of("gpiI0123456789") == std::string::npos;
    }
    // Otherwise the last character must be print, delete, quit or line-number output.
    const char command = script.back();
    if (command != 'p' && command != 'd' && command != 'q' && command != '=')
        return false;
    const std::string address = script.substr(0, script.size() - 1);
    // With a regex address the script passes if it starts with "/" or holds no w or e at all, e.g.
    // "/x/p".
    if (address.find('/') != std::string::npos)
        return address.find_first_of("we") == std::string::npos || address.front() == '/';
    // A plain address may hold only digits, commas, $, ~ and +, as in "10,20" or "$".
    return address.find_first_not_of("0123456789,$~+") == std::string::npos;
}

Judgement judgeSudo(const std::vector<std::string> &args)
{
    // Options are walked up to the first word not starting with "-"; the listed ones take a value,
    // which is skipped with them.
    std::size_t i = 0;
    while (i < args.size() && startsWith(args[i], "-")) {
        const std::string &arg = args[i];
        // A login shell, a shell or edit mode is a privilege change regardless of what follows.
        if (arg == "-i" || arg == "-s" || arg == "--login" || arg == "--shell" || arg == "-e" ||
            arg == "--edit")
            return needsUser(RiskReason::ChangesPrivileges, RiskType::PrivilegeChange);
        if (arg == "-u" || arg == "-g" || arg == "-C" || arg == "-p" || arg == "-U" || arg == "-h" ||
            arg == "-D" || arg == "-r" || arg == "-t")
            ++i;
        ++i;
    }
    // sudo with nothing left to run, e.g. "sudo -v", counts as a privilege change.
    if (i >= args.size())
        return needsUser(RiskReason::ChangesPrivileges, RiskType::PrivilegeChange);
    const Judgement inner =
        judgeProgram(std::vector<std::string>(args.begin() + static_cast<long>(i), args.end()));
    // A risky inner judgement passes through unchanged, so "sudo rm -rf /" keeps DeleteRoot.
    if (!inner.readOnly)
        return inner;
    // Reading as root can still reveal what the user may not see (keys, shadow): the user decides.
    return needsUser(RiskReason::Elevated);
}

} // namespace

Judgement judgeProgram(const std::vector<std::string> &words)
{
    // An empty word list cannot be judged and is reported as Unparsed.
    if (words.empty())
        return needsUser(RiskReason::Unparsed);
    const std::string program = baseName(words.front());
    const std::vector<std::string> args(words.begin() + 1, words.end());

    // Programs that are known; membership alone does not make a command read-only, since many of
    // them are narrowed by option rules below.
    static const std::set<std::string> plain = {
        "ls",          "cat",         "head",     "tail",       "grep",       "egrep",
        "fgrep",       "zgrep",       "zcat",     "wc",         "df",         "du",
        "free",        "uptime",      "uname",    "whoami",     "id",         "who",
        "w",           "last",        "lastb",    "ps",         "pgrep",      "pidof",
        "vmstat",      "iostat",      "mpstat",   "pidstat",    "lsblk",      "blkid",
        "findmnt",     "stat",        "file",     "readlink",   "realpath",   "basename",
        "dirname",     "pwd",         "echo",     "printf",     "printenv",   "which",
        "type",        "cut",         "tr",       "wc",         "nproc",      "arch",
        "getconf",     "locale",      "tty",      "md5sum",     "sha1sum",    "sha256sum",
        "sha512sum",   "cksum",       "diff",     "cmp",        "comm",       "column",
        "nl",          "tac",         "rev",      "od",         "hexdump",    "strings",
        "jq",          "base64",      "tree",     "namei",      "getfacl",    "lsattr",
        "lsof",        "lscpu",       "lsmod",    "lspci",      "lsusb",      "lsns",
        "ss",          "netstat",     "ping",     "ping6",      "traceroute", "tracepath",
        "dig",         "nslookup",    "host",     "getent",     "true",       "false",
        "sleep",       "seq",         "test",     "[",          "expr",       "nice",
        "getenforce",  "sestatus",    "ulimit",   "groups",     "users",      "mountpoint",
        "numfmt",      "uniq",        "sort",     "journalctl", "dmesg",      "sysctl",
        "timeout",     "du",          "fold",     "paste",      "xxd",        "top",
        "htop",        "iotop",       "nginx",    "apachectl",  "apache2ctl", "httpd",
        "ifconfig",    "route",       "arp",      "mount",      "hostname",   "date",
        "crontab",     "command",     "service",  "ip",         "curl",       "wget",
        "find",        "sed",         "awk",      "gawk",       "mawk",       "env",
        "hostnamectl", "timedatectl", "loginctl", "lastlog",    "chage",      "systemd-analyze",
        "dpkg",        "dpkg-query",  "apt",      "apt-cache",  "rpm",        "yum",
        "dnf",         "snap",        "docker",   "podman",     "kubectl",    "crictl",
        "systemctl",   "ctr",         "nerdctl",  "free",       "fuser",      "pstree",
        "nstat",       "conntrack",   "ethtool",  "iw",         "resolvectl", "mokutil",
    };

    static const std::set<std::string> powerOff = {"shutdown", "poweroff", "reboot",
                                                   "halt",     "telinit",  "kexec"};
    // init with arguments changes the runlevel; bare init falls through and, not being in the
    // known list, still needs the user.
    if (powerOff.count(program) || (program == "init" && !args.empty()))
        return needsUser(RiskReason::PowersOff, RiskType::PowerOff);
    static const std::set<std::string> privilege = {
        "chmod",   "chown",    "chgrp",    "setfacl",  "usermod", "useradd", "userdel",  "adduser",
        "deluser", "groupadd", "groupdel", "groupmod", "gpasswd", "passwd",  "chpasswd", "visudo",
        "su",      "setcap",   "newgrp",   "pkexec",   "doas",    "chattr",  "vipw",     "vigr"};
    if (privilege.count(program))
        return needsUser(RiskReason::ChangesPrivileges, RiskType::PrivilegeChange);
    if (program == "sudo")
        return judgeSudo(args);
    static const std::set<std::string> format = {
        "mkfs",   "mke2fs",   "mkswap",   "wipefs",   "fdisk",    "sfdisk",   "parted",   "sgdisk", "gdisk",
        "cfdisk", "pvcreate", "vgcreate", "lvcreate", "lvremove", "vgremove", "pvremove", "mdadm"};
    // The prefix covers each mkfs.<type> variant such as mkfs.ext4.
    if (format.count(program) || startsWith(program, "mkfs."))
        return needsUser(RiskReason::FormatsDisk, RiskType::FormatDisk);
    if (program == "dd") {
        // dd writing to a block device is FormatDisk; every other dd still counts as WriteDisk.
        for (const std::string &arg : args)
            if (startsWith(arg, "of=") && isBlockDevice(std::string_view(arg).substr(3)))
                return needsUser(RiskReason::WritesDevice, RiskType::FormatDisk);
        return needsUser(RiskReason::WritesDevice, RiskType::WriteDisk);
    }
    // A positional block device makes shred or blkdiscard FormatDisk; any other target is
    // WriteDisk.
    if (program == "shred" || program == "blkdiscard") {
        for (const std::string &arg : positional(args))
            if (isBlockDevice(arg))
                return needsUser(RiskReason::FormatsDisk, RiskType::FormatDisk);
        return needsUser(RiskReason::WritesDevice, RiskType::WriteDisk);
    }
    if (program == "rm" || program == "rmdir")
        return judgeRm(args);
    // tee always writes, so it always needs the user; the first matching target decides between
    // privilege and device risk, otherwise it is WritesFile.
    if (program == "tee") {
        for (const std::string &arg : positional(args)) {
            if (isPrivilegeFile(arg))
                return needsUser(RiskReason::ChangesPrivileges, RiskType::PrivilegeChange);
            if (isBlockDevice(arg))
                return needsUser(RiskReason::WritesDevice, RiskType::WriteDisk);
        }
        return needsUser(RiskReason::WritesFile);
    }
    if (program == "iptables" || program == "ip6tables" || program == "iptables-save" ||
        program == "ip6tables-save" || program == "ufw" || program == "nft" || program == "firewall-cmd")
        return judgeFirewall(program, args);
    // From here on only known programs remain; anything unknown needs the user.
    if (!plain.count(program))
        return needsUser();

    // Read-only programs that write or run something with some options.
    if (program == "find") {
        // find is read-only unless an action deletes, runs a command or writes a file.
        if (anyArgument(
                args,
                {"-delete", "-exec", "-execdir", "-ok", "-okdir", "-fprint", "-fprint0", "-fprintf", "-fls"}))
            return needsUser(RiskReason::NotKnownReadOnly);
        return readOnly();
    }
    if (program == "sed") {
        // In-place edits, script files and -s need the user before any script is inspected.
        if (anyArgumentStartsWith(args, "-i") || anyArgumentStartsWith(args, "--in-place") ||
            anyArgument(args, {"-f", "--file", "-s"}))
            return needsUser(RiskReason::WritesFile);
        bool scriptSeen = false;
        // Scripts come from each -e value, or else from the first non-option word; each must be
        // simple and at least one must appear, so "sed -n 10,20p f" passes while "sed s/a/b/w out
        // f" does not.
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "-e" || args[i] == "--expression") {
                if (i + 1 >= args.size() || !simpleSedScript(args[i + 1]))
                    return needsUser();
                scriptSeen = true;
                ++i;
            } else if (!startsWith(args[i], "-") && !scriptSeen) {
                if (!simpleSedScript(args[i]))
                    return needsUser();
                scriptSeen = true;
            }
        }
        return scriptSeen ? readOnly() : needsUser();
    }
    if (program == "awk" || program == "gawk" || program == "mawk") {
        // Script files, included libraries and exec options need the user before the program text
        // is scanned.
        if (anyArgument(args, {"-f", "--file", "-i", "--include", "-l", "--load"}) ||
            anyArgumentStartsWith(args, "--exec") || anyArgumentStartsWith(args, "-E"))
            return needsUser();
        // Print redirections, pipes and system() are found by the characters they need; a comparison with
        // ">" costs an approval, which is the safe side.
        for (const std::string &arg : args)
            if (arg.find("system") != std::string::npos || arg.find('>') != std::string::npos ||
                arg.find('|') != std::string::npos || arg.find("getline") != std::string::npos)
                return needsUser();
        return readOnly();
    }
    // The prefix tests catch attached values such as "-oout.txt".
    if (program == "sort")
        return anyArgumentStartsWith(args, "-o") || anyArgumentStartsWith(args, "--output") ||
                anyArgument(args, {"--compress-program"})
            ? needsUser(RiskReason::WritesFile)
            : readOnly();
    // A second positional word names an output file, and -r is refused for both, so "uniq a b"
    // writes b and needs the user.
    if (program == "uniq" || program == "xxd")
        return positional(args).size() > 1 || anyArgument(args, {"-r"}) ? needsUser(RiskReason::WritesFile)
                                                                        : readOnly();
    // These wrappers skip their own options to find the wrapped command, which is then judged on
    // its own.
    if (program == "env" || program == "timeout" || program == "nice" || program == "command") {
        // These run another program: judge that one.
        std::size_t i = 0;
        if (program == "timeout") {
            // -s and -k take a value, and the first non-option word is the duration, so "timeout
            // -s KILL 5 ls" judges "ls".
            while (i < args.size() && startsWith(args[i], "-"))
                i += (args[i] == "-s" || args[i] == "-k") ? 2 : 1;
            ++i; // the duration
        } else if (program == "nice") {
            // -n takes a value, so "nice -n 10 cat f" judges "cat f".
            while (i < args.size() && startsWith(args[i], "-"))
                i += args[i] == "-n" ? 2 : 1;
        } else if (program == "command") {
            // -v and -V only describe a command without running it.
            if (anyArgument(args, {"-v", "-V"}))
                return readOnly();
            while (i < args.size() && startsWith(args[i], "-"))
                ++i;
        } else {
            // Bare env only prints the environment.
            if (args.empty())
                return readOnly();
            return needsUser(RiskReason::Unparsed); // assignments change what runs
        }
        // A wrapper with nothing after its options, e.g. "timeout 5", is Unparsed.
        if (i >= args.size())
            return needsUser(RiskReason::Unparsed);
        return judgeProgram(std::vector<std::string>(args.begin() + static_cast<long>(i), args.end()));
    }
    // Only the bare query form is read-only; a positional name or a file or boot option sets the
    // hostname.
    if (program == "hostname")
        return positional(args).empty() && !anyArgument(args, {"-F", "--file", "-b", "--boot"}) ? readOnly()
                                                                                                : needsUser();
    if (program == "date")
        return anyArgument(args, {"-s", "--set"}) || anyArgumentStartsWith(args, "--set") ? needsUser()
                                                                                          : readOnly();
    if (program == "dmesg")
        return anyArgument(args,
                           {"-c", "-C", "--clear", "--read-clear", "-n", "--console-level", "-D", "-E",
                            "--console-off", "--console-on"})
            ? needsUser()
            : readOnly();
    // Any name=value word writes a setting, e.g. "sysctl vm.swappiness=10".
    if (program == "sysctl")
        return anyArgument(args, {"-w", "--write", "-p", "--load", "--system"}) ||
                std::any_of(args.begin(), args.end(),
                            [](const std::string &arg) {
                                return !startsWith(arg, "-") && arg.find('=') != std::string::npos;
                            })
            ? needsUser()
            : readOnly();
    if (program == "journalctl")
        return anyArgumentStartsWith(args, "--vacuum") ||
                anyArgument(
                    args,
                    {"--rotate", "--flush", "--sync", "--setup-keys", "--relinquish-var", "--update-catalog"})
            ? needsUser()
            : readOnly();
    // Only batch mode runs non-interactively; without -b top needs the user.
    if (program == "top")
        return anyArgument(args, {"-b"}) || anyArgumentStartsWith(args, "-b") ? readOnly() : needsUser();
    if (program == "htop" || program == "iotop")
        return needsUser(); // interactive
    // Only exactly "crontab -l" is read-only; "crontab -l -u root" needs the user.
    if (program == "crontab")
        return args.size() == 1 && args[0] == "-l" ? readOnly() : needsUser();
    // Read-only when bare, or when "-l" comes first with at most one more argument, so "mount -l
    // -t ext4" with three words needs the user.
    if (program == "mount")
        return args.empty() || (args.size() <= 2 && anyArgument(args, {"-l", "-t"}) && args[0] == "-l")
            ? readOnly()
            : needsUser();
    // At most one positional word (the interface) and none of the changing words, so "ifconfig
    // eth0 up" needs the user.
    if (program == "ifconfig" || program == "route" || program == "arp")
        return positional(args).size() <= 1 && !anyArgument(args, {"-d", "-s", "add", "del"}) ? readOnly()
                                                                                              : needsUser();
    // Exactly one test or version flag; any other argument list needs the user.
    if (program == "nginx" || program == "httpd")
        return args.size() == 1 && (args[0] == "-t" || args[0] == "-T" || args[0] == "-v" || args[0] == "-V")
            ? readOnly()
            : needsUser();
    if (program == "apachectl" || program == "apache2ctl")
        return args.size() == 1 &&
                (args[0] == "-t" || args[0] == "configtest" || args[0] == "-S" || args[0] == "-M" ||
                 args[0] == "-v")
            ? readOnly()
            : needsUser();
    if (program == "ip") {
        const auto objects = positional(args);
        // Batch and force modes need the user; an object alone ("ip addr") is read-only, and a
        // second positional word must be a listing verb, so "ip route show" passes and "ip route
        // add" does not.
        if (anyArgument(args, {"-b", "-batch", "-force"}))
            return needsUser();
        if (objects.size() <= 1)
            return readOnly();
        static const std::set<std::string> verbs = {"show", "list", "ls", "get", "lst", "sh"};
        return verbs.count(objects[1]) ? readOnly() : needsUser();
    }
    if (program == "curl") {
        // Options that write files, send data, read a config or trace output need the user; "-o"
        // and "-O" are also matched as prefixes for attached values like "-ofile".
        if (anyArgument(args,
                        {"-o",
                         "--output",
                         "-O",
                         "--remote-name",
                         "--remote-name-all",
                         "-d",
                         "--data",
                         "--data-raw",
                         "--data-binary",
                         "--data-urlencode",
                         "-F",
                         "--form",
                         "-T",
                         "--upload-file",
                         "-K",
                         "--config",
                         "-c",
                         "--cookie-jar",
                         "-D",
                         "--dump-header",
                         "--json",
                         "--trace",
                         "--trace-ascii",
                         "--stderr",
                         "--libcurl",
                         "--output-dir"}) ||
            anyArgumentStartsWith(args, "-o") || anyArgumentStartsWith(args, "-O"))
            return needsUser();
        // An explicit method other than GET or HEAD needs the user.
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-X" || args[i] == "--request") {
                if (args[i + 1] != "GET" && args[i + 1] != "HEAD")
                    return needsUser();
            }
        return readOnly();
    }
    // --spider only checks that the resource exists; any other wget writes a file.
    if (program == "wget")
        return anyArgument(args, {"--spider"}) ? readOnly() : needsUser(RiskReason::WritesFile);
    if (program == "systemctl") {
        static const std::set<std::string> verbs = {"status",
                                                    "show",
                                                    "is-active",
                                                    "is-enabled",
                                                    "is-failed",
                                                    "list-units",
                                                    "list-unit-files",
                                                    "list-timers",
                                                    "list-sockets",
                                                    "list-dependencies",
                                                    "cat",
                                                    "list-jobs",
                                                    "is-system-running",
                                                    "get-default",
                                                    "list-machines"};
        const auto words = positional(args);
        // Bare systemctl lists units.
        if (words.empty())
            return readOnly();
        static const std::set<std::string> power = {"poweroff",     "reboot",  "halt",
                                                    "kexec",        "suspend", "hibernate",
                                                    "hybrid-sleep", "rescue",  "emergency"};
        // Power verbs are checked before the listing set so they carry PowerOff.
        if (power.count(words.front()))
            return needsUser(RiskReason::PowersOff, RiskType::PowerOff);
        return verbs.count(words.front()) ? readOnly() : needsUser();
    }
    if (program == "service") {
        const auto words = positional(args);
        // Only "service NAME status" or --status-all is read-only.
        return (words.size() == 2 && words[1] == "status") || anyArgument(args, {"--status-all"})
            ? readOnly()
            : needsUser();
    }
    if (program == "docker" || program == "podman" || program == "nerdctl") {
        const auto words = positional(args);
        if (words.empty())
            return needsUser();
        static const std::set<std::string> verbs = {"ps",  "images", "logs",  "inspect", "info", "version",
                                                    "top", "port",   "stats", "history", "diff"};
        // stats keeps streaming until stopped unless --no-stream is given.
        if (verbs.count(words.front()))
            return words.front() == "stats" && !anyArgument(args, {"--no-stream"}) ? needsUser() : readOnly();
        static const std::set<std::string> objects = {"network", "volume",  "container", "image",
                                                      "system",  "compose", "node",      "service"};
        // Object commands such as "docker network ls" or "docker image inspect" are judged by
        // their second word.
        if (objects.count(words.front()) && words.size() > 1) {
            static const std::set<std::string> listing = {"ls",   "list",   "inspect", "ps", "df",
                                                          "logs", "images", "info",    "top"};
            return listing.count(words[1]) ? readOnly() : needsUser();
        }
        return needsUser();
    }
    if (program == "kubectl")
        return judgeSubcommand(args,
                               {"get", "describe", "logs", "top", "version", "cluster-info", "explain",
                                "api-resources", "events"});
    if (program == "crictl" || program == "ctr")
        return judgeSubcommand(args, {"ps", "images", "logs", "inspect", "info", "version", "stats", "pods"});
    // Every option must be a query option, and bare dpkg needs the user; non-option words such as
    // package names are allowed.
    if (program == "dpkg")
        return !args.empty() &&
                std::all_of(args.begin(), args.end(),
                            [](const std::string &arg) {
                                return !startsWith(arg, "-") || arg == "-l" || arg == "-L" || arg == "-s" ||
                                    arg == "-S" || arg == "--list" || arg == "--listfiles" ||
                                    arg == "--status" || arg == "--search" || arg == "--get-selections" ||
                                    arg == "--print-architecture";
                            })
            ? readOnly()
            : needsUser();
    if (program == "apt" || program == "apt-cache")
        return judgeSubcommand(
            args, {"list", "show", "policy", "search", "depends", "rdepends", "showpkg", "madison", "stats"});
    // The first argument must be a query option such as -q or -qa.
    if (program == "rpm")
        return !args.empty() && startsWith(args[0], "-q") && !anyArgument(args, {"--setperms", "--setugids"})
            ? readOnly()
            : needsUser();
    if (program == "yum" || program == "dnf")
        return judgeSubcommand(args,
                               {"list", "info", "search", "repolist", "provides", "history", "check-update"});
    if (program == "snap")
        return judgeSubcommand(args, {"list", "info", "services", "version", "changes"});
    // A listed verb, or no verb at all, is read-only.
    if (program == "hostnamectl" || program == "timedatectl" || program == "resolvectl")
        return judgeSubcommand(args,
                               {"status", "show", "statistics", "query", "dns", "domain", "timesync-status",
                                "show-timesync", "list-timezones"})
                    .readOnly ||
                positional(args).empty()
            ? readOnly()
            : needsUser();
    if (program == "loginctl")
        return judgeSubcommand(args,
                               {"list-sessions", "list-users", "list-seats", "show-session", "show-user",
                                "session-status", "user-status"});
    if (program == "chage")
        return anyArgument(args, {"-l", "--list"}) ? readOnly() : needsUser();
    // At most two arguments and none of the setting options, so "ethtool eth0" passes and "ethtool
    // -s eth0 speed 100" does not.
    if (program == "ethtool" || program == "iw" || program == "conntrack" || program == "mokutil")
        return args.size() <= 2 &&
                std::none_of(args.begin(), args.end(),
                             [](const std::string &arg) {
                                 return startsWith(arg, "-s") || startsWith(arg, "-K") ||
                                     startsWith(arg, "-A") || arg == "-D" || arg == "-F" ||
                                     arg == "--flush" || arg == "set" || arg == "--delete";
                             })
            ? readOnly()
            : needsUser();
    if (program == "fuser")
        return anyArgument(args, {"-k", "--kill"}) ? needsUser() : readOnly();
    // Any remaining known program is read-only with any arguments.
    return readOnly();
}

// Higher means worse, from None at 0 to DeleteRoot at 6; the final return covers an enum value
// outside the listed cases.
int severity(RiskType type)
{
    switch (type) {
    case RiskType::DeleteRoot:
        return 6;
    case RiskType::FormatDisk:
        return 5;
    case RiskType::PowerOff:
        return 4;
    case RiskType::PrivilegeChange:
        return 3;
    case RiskType::FirewallChange:
        return 2;
    case RiskType::WriteDisk:
        return 1;
    case RiskType::None:
        return 0;
    }
    return 0;
}

Judgement judgeRedirection(const Redirection &redirection)
{
    const std::string &op = redirection.op;
    const std::string &target = redirection.target;
    // Input redirections only read; here-documents and read-write "<>" are Unparsed.
    if (op == "<" || op == "<<<")
        return readOnly();
    if (op == "<<" || op == "<<-" || op == "<>")
        return needsUser(RiskReason::Unparsed);
    // Duplicating or closing descriptors ("2>&1", ">&-") writes nothing.
    if (op.back() == '&' && !target.empty() &&
        (target == "-" || target.find_first_not_of("0123456789") == std::string::npos))
        return readOnly();
    // A descriptor duplication with a file target such as ">&log" reaches this point and is judged
    // as a write to that file.
    if (target == "/dev/null" || target == "/dev/stdout" || target == "/dev/stderr")
        return readOnly();
    // A block device is checked before privilege files; any other target is WritesFile.
    if (isBlockDevice(target))
        return needsUser(RiskReason::WritesDevice, RiskType::WriteDisk);
    if (isPrivilegeFile(target))
        return needsUser(RiskReason::ChangesPrivileges, RiskType::PrivilegeChange);
    return needsUser(RiskReason::WritesFile);
}

} // namespace brivane::server::agents
