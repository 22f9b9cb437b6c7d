// Text and QString: every string that Qt shows or hands us passes through here.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "text/text.h"

namespace mf::qt {

QString to_qstring(const Text& text);
Text from_qstring(const QString& s);

// The dropped text of a drop of files: the local paths of the URLs, one path alone,
// several each followed by CR LF. URLs that are no local file are left out; none
// left gives the empty text.
Text dropped_text(const QList<QUrl>& urls);

// "description|pattern;pattern|description|pattern..." as Qt name filters:
// "description (pattern pattern)". A description without patterns is dropped.
QStringList name_filters(const Text& dialog_filter);

}  // namespace mf::qt
