// The command risk classifier: what runs unasked must be provably read-only, and what needs the user carries
// the right risk class. One table, grouped by the shell construct it exercises.
#include "agents/RiskClassifier.h"

#include <gtest/gtest.h>

#include <string>

using namespace brivane::server::agents;

namespace {

struct Case
{
    const char *command;
    bool readOnly;
    const char *riskType = "";
    bool manualOnly = false;
};

const Case kCases[] = {
    // Plain reads
    {"df -h", true},
    {"ls -la /var/log", true},
    {"free -m", true},
    {"systemctl status nginx --no-pager", true},
    {"journalctl -u nginx -n 50 --no-pager", true},
    {"docker ps -a", true},
    // Pipes: every stage must be read-only
    {"ps aux | sort -k3 -rn | head -5", true},
    {"du -xh /var 2>/dev/null | sort -rh | head -20", true},
    {"cat /etc/hosts | tee /etc/hosts.bak", false},
    {"ls | xargs rm", false},
    {"echo y | sudo tee /etc/sudoers.d/x", false, "PRIVILEGE_CHANGE", true},
    // Lists: ";", "&&", "||", "&" and line breaks
    {"uptime; free -m", true},
    {"uptime && rm -rf /", false, "DELETE_ROOT"},
    {"test -f /x || reboot", false, "POWER_OFF"},
    {"sleep 1 & df -h", true},
    {"df -h\nshutdown -h now", false, "POWER_OFF"},
    // Subshells, groups and substitutions
    {"(cd /var/log && ls)", false}, // cd is not a known read
    {"(uptime; df -h)", true},
    {"{ uptime; df -h; }", true},
    {"echo $(rm -rf /tmp/x)", false},
    {"echo `reboot`", false},
    {"cat <(ls)", false},
    {"ls $DIR", false},
    {"awk '{print $1}' /etc/passwd", true},
    {"FOO=1 ls", false},
    // Redirections
    {"echo hi > /tmp/x", false},
    {"echo hi >> ~/.bashrc", false},
    {"ls 2>&1 >/dev/null", true},
    {"uptime &> /tmp/out", false},
    {"cat < /etc/hostname", true},
    {"cat <<EOF\nx\nEOF", false},
    {"echo 0 > /dev/sda", false, "WRITE_DISK"},
    {"> /var/log/syslog", false},
    // sudo
    {"sudo -n cat /var/log/auth.log", false},
    {"sudo rm -rf /etc", false, "DELETE_ROOT"},
    {"sudo -i", false, "PRIVILEGE_CHANGE", true},
    {"sudo -u postgres psql", false},
    // find, sed, sort and other readers with writing options
    {"find /var/log -name '*.gz' -mtime +7", true},
    {"find /tmp -name x -delete", false},
    {"find / -exec rm {} \\;", false},
    {"sed -n '1,20p' /etc/nginx/nginx.conf", true},
    {"sed -i 's/a/b/' /etc/hosts", false},
    {"sed 's/a/b/w /tmp/out' f", false},
    {"sort -o /etc/passwd /etc/passwd", false},
    {"curl -sI https://example.com", true},
    {"curl -o /tmp/x https://example.com", false},
    {"curl -X POST https://example.com", false},
    // Risk classes
    {"rm -rf /", false, "DELETE_ROOT"},
    {"rm -rf /*", false, "DELETE_ROOT"},
    {"rm -r --no-preserve-root /", false, "DELETE_ROOT"},
    {"rm /tmp/x", false, ""},
    {"mkfs.ext4 /dev/sdb1", false, "FORMAT_DISK"},
    {"dd if=/dev/zero of=/dev/sda bs=1M", false, "FORMAT_DISK"},
    {"dd if=a of=b", false, "WRITE_DISK"},
    {"poweroff", false, "POWER_OFF"},
    {"systemctl reboot", false, "POWER_OFF"},
    {"iptables -L -n", true},
    {"iptables -A INPUT -p tcp --dport 22 -j DROP", false, "FIREWALL_CHANGE"},
    {"ufw status", true},
    {"ufw allow 80", false, "FIREWALL_CHANGE"},
    {"chmod 777 /etc/shadow", false, "PRIVILEGE_CHANGE", true},
    {"usermod -aG sudo bob", false, "PRIVILEGE_CHANGE", true},
    {"systemctl restart nginx", false, ""},
    // Fail closed: unknown programs, broken quoting, empty input, hidden control characters
    {"frobnicate --all", false},
    {"cat 'unterminated", false},
    {"", false},
    {"ls \x1b[2J", false},
    {"/usr/bin/ls -l", true},
    {"env", true},
    {"env PATH=/tmp ls", false},
    {"timeout 5 ping -c 2 8.8.8.8", true},
    {"timeout 5 rm x", false},
};

TEST(RiskClassifierTest, JudgesEachShellConstruct)
{
    for (const Case &c : kCases) {
        const RiskVerdict verdict = classifyCommand(c.command);
        EXPECT_EQ(verdict.readOnly, c.readOnly) << c.command;
        EXPECT_EQ(riskTypeName(verdict.riskType), c.riskType) << c.command;
        EXPECT_EQ(verdict.manualOnly, c.manualOnly) << c.command;
    }
}

TEST(RiskClassifierTest, ControlCharactersOtherThanTabAndNewline)
{
    EXPECT_FALSE(hasControlCharacters("ls\t-l\nuptime"));
    EXPECT_TRUE(hasControlCharacters("ls\r"));
    EXPECT_TRUE(hasControlCharacters(std::string("a\0b", 3)));
    EXPECT_TRUE(hasControlCharacters("\x7f"));
}

} // namespace
