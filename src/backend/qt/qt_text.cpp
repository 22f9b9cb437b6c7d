#include "backend/qt/qt_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "text/encoding.h"

namespace mf::qt {

QString to_qstring(const Text& text) {
    return QString::fromStdString(utf8_from_text(text));
}

QString to_qstring_prefix(const Text& text, std::size_t max_chars) {
    const std::string& bytes = text.bytes();
    std::size_t end = 0;
    for (std::size_t chars = 0; end < bytes.size() && chars < max_chars; ++chars) {
        const auto lead = static_cast<unsigned char>(bytes[end]);
        std::size_t length = 1;
        if (lead >= 0x81 && lead != 0xff && end + 1 < bytes.size()) {
            // GB18030: four bytes when a digit follows the lead byte, else two.
            const auto next = static_cast<unsigned char>(bytes[end + 1]);
            length = next >= 0x30 && next <= 0x39 ? 4 : 2;
        }
        end = std::min(bytes.size(), end + length);
    }
    return end == bytes.size() ? to_qstring(text) : to_qstring(Text(std::string_view(bytes).substr(0, end)));
}

Text from_qstring(const QString& s) {
    return text_from_utf8(s.toStdString());
}

Text dropped_text(const QList<QUrl>& urls) {
    // The path's own bytes, from the URL's percent escapes: toLocalFile() would decode
    // them as UTF-8 and lose a name that is not.
    std::vector<Text> paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) continue;
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        paths.push_back(text_from_os_path(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    }
    if (paths.size() == 1) return paths.front();
    Text dropped;
    for (const Text& path : paths) dropped += path + Text("\r\n");
    return dropped;
}

QStringList name_filters(const FileDialog& dialog) {
    QStringList filters;
    for (const DialogFilterEntry& entry : dialog.filter_entries()) {
        QStringList patterns;
        for (const Text& p : entry.patterns) patterns << to_qstring(p);
        QString description = to_qstring(entry.description).trimmed();
        if (description.isEmpty()) description = patterns.join(u' ');
        // Qt reads the patterns from the last parentheses of a filter, so the
        // description's own full-width parentheses stay as they are.
        filters << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

}  // namespace mf::qt
