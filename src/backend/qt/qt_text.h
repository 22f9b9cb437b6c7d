// Text and QString: every string that Qt shows or hands us passes through here.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "runtime/controls.h"
#include "text/text.h"

namespace mf::qt {

QString to_qstring(const Text& text);
Text from_qstring(const QString& s);
// The first `max_chars` characters of the text at most (a caption far longer than a
// control can show costs no more than what it shows).
QString to_qstring_prefix(const Text& text, std::size_t max_chars);

// The dropped text of a drop of files: the local paths of the URLs, one path alone,
// several each followed by CR LF. URLs that are no local file are left out; none
// left gives the empty text.
Text dropped_text(const QList<QUrl>& urls);

// The dialog's filter as Qt name filters: "description (pattern pattern)"; an empty
// description shows the patterns.
QStringList name_filters(const FileDialog& dialog);

}  // namespace mf::qt
