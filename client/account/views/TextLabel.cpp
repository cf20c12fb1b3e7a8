/*
 * Creates a word-wrapping plain-text QLabel with role and size properties for the style sheet to
 * match. A null role or size sets no property.
 */
#include "views/TextLabel.h"

#include "theme/StyleSheet.h"

#include <QLabel>

namespace brivane::client {

QLabel *textLabel(QWidget *parent, const char *role, const char *size)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role)
        label->setProperty(kTextRoleProperty, QString::fromLatin1(role));
    if (size)
        label->setProperty(kTextSizeProperty, QString::fromLatin1(size));
    return label;
}

} // namespace brivane::client
