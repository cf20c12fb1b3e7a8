/*
 * Holds every user-visible text of the site in two static SiteText tables, English served at the
 * root and Chinese under "/zh". siteText picks one of them by language. The tables are filled by
 * aggregate initialisation in member order, so each string's position must match the order of
 * fields in SiteText; an inserted or missing entry shifts every later field. Adjacent string
 * literals join into one member, as with the handoff note split over three literals. Body texts
 * use "\n\n" between paragraphs, which paragraphs() turns into separate <p> elements, and all
 * texts are escaped on output.
 */
#include "SiteText.h"

namespace brivane::server {

namespace {

// Body texts may hold paragraphs separated by "\n\n"; they are escaped when rendered.
const SiteText English {
    "en",
    "",
    "中文",

    "Sign in to Brivane",
    "Sign in to continue in the Brivane desktop app.",
    "Create your Brivane account",
    "Your account lives on this Brivane Server.",
    "E-mail",
    "Password",
    "Password (at least 8 characters)",
    "Name (optional)",
    "Sign in",
    "Create account",
    "No account yet? Create one",
    "Already have an account? Sign in",
    "When you are signed in, your browser hands the sign-in to the Brivane app. If the browser asks, allow "
    "it to "
    "open Brivane.",

    "Incorrect e-mail or password.",
    "Too many failed sign-ins. Wait a moment and try again.",
    "This account is disabled.",
    "An account with this e-mail already exists.",
    "Enter a valid e-mail address.",
    "The password must have at least 8 characters.",
    "The name must be a single line of at most 100 characters.",
    "This server does not allow creating accounts here. Ask its administrator for an account.",
    "This form has expired. Please try again.",
    "The server could not complete the request. Please try again.",
    "Too many accounts were created from your network. Wait a while and try again.",
    "The server is busy",
    "The server is busy with other sign-ins right now. Go back and send the form again in a moment.",

    "This sign-in link cannot be used",
    "The link asks to send your sign-in to an address that is not the Brivane desktop app, so it was "
    "refused. "
    "Start the sign-in again from the Brivane app.",
    "The link is damaged. Start the sign-in again from the Brivane app.",

    "Brivane Server",
    "This server runs Brivane for your team: accounts, SSH connections, terminals, remote files and the "
    "operations assistant of the Brivane desktop app.\n\nTo use it, open the Brivane app and sign in: it "
    "opens "
    "this server's sign-in page in your browser.",
    "Account settings",
    "Your Brivane account lives on this server. Accounts are created on the sign-in page, when the server "
    "allows "
    "it, or by the server's administrator.\n\nTo change your password or close your account, ask the "
    "administrator of this server.",
    "Privacy policy",
    "This server keeps: your e-mail address, your name and a one-way hash of your password; hashes of your "
    "access tokens; your SSH connection records (host, port, user name and options); your credential vault, "
    "encrypted on your device with a password this server never sees; and an audit log of sign-ins and other "
    "actions with the network address they came from.\n\nSSH passwords and private keys are used in memory "
    "only while connecting and are never stored. Nothing is shared with third parties; everything stays with "
    "the operator of this server.",
    "Terms of service",
    "This Brivane Server is run by its operator. By using it you agree to manage only servers you are "
    "allowed "
    "to manage, to keep your password to yourself, and that the operator may suspend accounts that misuse "
    "it.\n\nThe software is provided as is, without warranty of any kind.",
    "Home",
    "Account",
    "Privacy",
    "Terms",

    "The link does not carry the app's proof key (an S256 code challenge). Start the sign-in again from the "
    "Brivane app.",
    "This sign-in has already been completed or started elsewhere. Start the sign-in again from the Brivane "
    "app.",
    "This form cannot be accepted",
    "The form was sent from a page that is not this sign-in site, so it was refused. Open the sign-in page "
    "from the Brivane app and try again.",
    "Return to Brivane",
    "You are signed in. Your browser should now open Brivane and finish the sign-in there. If it did not, "
    "press the button below, or copy the link and paste it into the Brivane sign-in window.",
    "Open Brivane",
    "Sign-in link for the Brivane app",
    "You are signed in",
    "You are signed in on this site. Nothing was handed to an app: to use Brivane, start the sign-in from the "
    "Brivane app.",
};

// Same field order as the English table. The "/zh" prefix is what makes addWebRoutes register
// every Chinese page under "/zh". The third entry, "English", labels the footer link back to the
// root pages, just as "中文" does in the other direction.
const SiteText Chinese {
    "zh-CN",
    "/zh",
    "English",

    "登录 Brivane",
    "登录后将在 Brivane 桌面应用中继续。",
    "创建 Brivane 账号",
    "你的账号保存在这台 Brivane Server 上。",
    "邮箱",
    "密码",
    "密码（至少 8 个字符）",
    "名称（可选）",
    "登录",
    "创建账号",
    "还没有账号？创建一个",
    "已有账号？登录",
    "登录后，浏览器会把登录交给 Brivane 应用。如果浏览器询问，请允许它打开 Brivane。",

    "邮箱或密码不正确。",
    "登录失败次数过多，请稍后再试。",
    "此账号已停用。",
    "该邮箱已有账号。",
    "请输入有效的邮箱地址。",
    "密码至少需要 8 个字符。",
    "名称必须是一行，且不超过 100 个字符。",
    "此服务器不允许在这里创建账号，请向管理员申请账号。",
    "表单已过期，请重试。",
    "服务器无法完成请求，请重试。",
    "你所在的网络创建的账号过多，请稍后再试。",
    "服务器繁忙",
    "服务器正在处理其他登录请求。请返回，稍后再次提交表单。",

    "此登录链接无法使用",
    "该链接要求把你的登录信息发送到 Brivane 桌面应用以外的地址，已被拒绝。请从 Brivane 应用重新开始登录。",
    "该链接已损坏。请从 Brivane 应用重新开始登录。",

    "Brivane Server",
    "这台服务器为你的团队运行 Brivane：账号、SSH 连接、终端、远程文件以及 Brivane 桌面应用的运维助手。\n\n"
    "使用方法：打开 Brivane 应用并登录，它会在浏览器中打开这台服务器的登录页面。",
    "账号设置",
    "你的 Brivane "
    "账号保存在这台服务器上。账号可在登录页面创建（如果服务器允许），也可由服务器管理员创建。\n\n"
    "如需修改密码或注销账号，请联系这台服务器的管理员。",
    "隐私政策",
    "这台服务器保存：你的邮箱、名称和密码的单向哈希；访问令牌的哈希；你的 SSH "
    "连接记录（主机、端口、用户名和选项）；"
    "在你的设备上用本服务器从不知道的密码加密的凭据保险库；以及登录等操作的审计日志和来源网络地址。\n\n"
    "SSH "
    "密码和私钥只在连接时于内存中使用，从不保存。任何数据都不会提供给第三方，全部由这台服务器的运营者保管。",
    "服务条款",
    "这台 Brivane Server 由其运营者运行。使用它即表示你同意只管理你有权管理的服务器、不向他人透露你的密码，"
    "并同意运营者可以停用滥用服务的账号。\n\n本软件按原样提供，不作任何形式的担保。",
    "首页",
    "账号",
    "隐私",
    "条款",

    "该链接缺少应用的校验密钥（S256 code challenge）。请从 Brivane 应用重新开始登录。",
    "此登录已经完成或已在别处开始。请从 Brivane 应用重新开始登录。",
    "无法接受此表单",
    "该表单来自此登录网站以外的页面，已被拒绝。请从 Brivane 应用打开登录页面后重试。",
    "返回 Brivane",
    "你已登录。浏览器应会打开 Brivane 并在其中完成登录。如果没有打开，请点击下方按钮，或复制链接并粘贴到 "
    "Brivane 的登录窗口中。",
    "打开 Brivane",
    "Brivane 应用的登录链接",
    "你已登录",
    "你已在此网站登录。没有向任何应用交出登录：如需使用 Brivane，请从 Brivane 应用开始登录。",
};

} // namespace

// Any value other than Chinese yields the English table. The references point to static objects,
// so they stay valid for the whole run.
const SiteText &siteText(SiteLanguage language)
{
    return language == SiteLanguage::Chinese ? Chinese : English;
}

} // namespace brivane::server
