/*
 * Reads an ssh config file and the files it includes into one flat list of options, each tagged
 * with the Host patterns that guard it. loadSshConfigDocument reads the top file and hands it to a
 * DocumentLoader. Its readText recurses through include for each Include line, sharing one
 * document and one stack of open files. Problems below the top file never stop the load; they go
 * to the skipped list with their location. take is called once, after readText returns.
 */
#include "sshconfig/SshConfigDocument.h"

#include "sshconfig/SshConfigLine.h"
#include "sshconfig/SshHostPattern.h"

#include <QDir>

namespace brivane::client {
namespace {

class DocumentLoader
{
public:
    DocumentLoader(const SshConfigSource &source, const SshConfigPaths &paths)
        : m_source(source), m_paths(paths)
    {
    }

    // depth is 0 for the top file and one more per Include; outerConditions are the Host patterns
    // in force at the including lines.
    void readText(const QString &path, const QString &text, const QList<QStringList> &outerConditions,
                  int depth)
    {
        // A file that includes one of the files including it would otherwise be read again at every level,
        // several times over when a glob matches it together with others.
        m_openFiles.append(QDir::cleanPath(path));
        // Host state is per file: an included file starts outside any Host block, and the
        // includer's block reaches it only through outerConditions.
        std::optional<QStringList> currentHost;
        bool inMatch = false;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int index = 0; index < lines.size(); ++index) {
            const SshConfigLocation location {path, index + 1};
            Result<SshConfigLine> parsed = parseSshConfigLine(lines.at(index));
            if (!parsed) {
                skip(path, {QStringLiteral("sshConfigLineUnreadable"), {{"path", path}, {"line", index + 1}}},
                     location);
                continue;
            }
            const SshConfigLine &line = *parsed;
            if (line.keyword.isEmpty())
                continue;
            if (line.keyword == QLatin1String("host")) {
                inMatch = false;
                currentHost = line.arguments;
                // currentHost is set even for a Host line with only patterns, so the options under
                // it are still collected with those patterns.
                noteAliases(line.arguments, location);
            } else if (line.keyword == QLatin1String("match")) {
                inMatch = true;
                const QString criteria = line.arguments.join(QLatin1Char(' '));
                skip(QStringLiteral("Match ") + criteria,
                     {QStringLiteral("sshConfigMatchUnsupported"), {{"info", criteria}}}, location);
            } else if (inMatch) {
                // Lines after a Match, Include lines too, are dropped until the next Host line of
                // the same file.
                continue;
            } else {
                // Example: the top file has Host a, then Include x, and x has Host b, then Port 2;
                // Port is stored with the conditions [a] and [b].
                QList<QStringList> conditions = outerConditions;
                if (currentHost)
                    conditions.append(*currentHost);
                if (line.keyword == QLatin1String("include"))
                    include(line.arguments, conditions, depth, location);
                else
                    m_document.options.append({line.keyword, line.arguments, conditions, location});
            }
        }
        // Pops this file so that a later sibling include of it is not taken for a loop.
        m_openFiles.removeLast();
    }

    SshConfigDocument take() { return std::move(m_document); }

private:
    void noteAliases(const QStringList &patterns, const SshConfigLocation &location)
    {
        bool named = false;
        for (const QString &pattern : patterns) {
            if (!isConcreteSshHostAlias(pattern))
                continue;
            named = true;
            // A name repeated on later Host lines keeps its first position and location.
            if (!m_document.aliases.contains(pattern)) {
                m_document.aliases.append(pattern);
                m_document.aliasLocations.insert(pattern, location);
            }
        }
        // A line like Host * yields no alias and is reported, though its options still apply.
        if (!named) {
            const QString line = patterns.join(QLatin1Char(' '));
            skip(QStringLiteral("Host ") + line, {QStringLiteral("sshConfigPatternsOnly"), {{"name", line}}},
                 location);
        }
    }

    void include(const QStringList &arguments, const QList<QStringList> &conditions, int depth,
                 const SshConfigLocation &location)
    {
        for (const QString &argument : arguments) {
            QString pattern = expandSshTilde(argument, m_paths.homeDirectory);
            if (QDir::isRelativePath(pattern))
                pattern = QDir(m_paths.sshDirectory).filePath(pattern);
            for (const QString &path : m_source.expandGlob(pattern)) {
                // Only files still being read count as a loop; a file included from two separate
                // places is read twice.
                if (m_openFiles.contains(QDir::cleanPath(path))) {
                    skip(path, {QStringLiteral("sshConfigIncludeLoop"), {{"path", path}}}, location);
                    continue;
                }
                // With the top file at depth 0, the deepest file read is at depth 16, and an
                // Include inside it is refused.
                if (depth + 1 > kSshConfigMaxIncludeDepth) {
                    skip(path,
                         {QStringLiteral("sshConfigIncludeTooDeep"),
                          {{"path", path}, {"limit", kSshConfigMaxIncludeDepth}}},
                         location);
                    continue;
                }
                Result<QString> text = m_source.readText(path);
                if (!text) {
                    skip(path, {QStringLiteral("sshConfigIncludeUnreadable"), {{"path", path}}}, location);
                    continue;
                }
                readText(path, *text, conditions, depth + 1);
            }
        }
    }

    void skip(const QString &subject, SshConfigReason reason, const SshConfigLocation &location)
    {
        m_document.skipped.append({subject, std::move(reason), location});
    }

    const SshConfigSource &m_source;
    const SshConfigPaths &m_paths;
    SshConfigDocument m_document;
    QStringList m_openFiles; // the file being read and the files that include it
};

} // namespace

QString expandSshTilde(const QString &path, const QString &homeDirectory)
{
    // Only "~" and "~/..." are expanded; "~user/..." is returned as written.
    if (path == QLatin1String("~"))
        return homeDirectory;
    if (path.startsWith(QLatin1String("~/")))
        return homeDirectory + path.mid(1);
    return path;
}

Result<SshConfigDocument> loadSshConfigDocument(const SshConfigSource &source, const QString &path,
                                                const SshConfigPaths &paths)
{
    Result<QString> text = source.readText(path);
    if (!text)
        return std::move(text).takeError();
    DocumentLoader loader(source, paths);
    loader.readText(path, *text, {}, 0);
    return loader.take();
}

} // namespace brivane::client
