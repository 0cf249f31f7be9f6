/*
 * Chooses the font of a chart text by its role and turns outside text into the forms that Qt and
 * XML take. Both forms go through ShownText first, so they show the same characters.
 */
#include "chart/chart_text.h"

#include "text/utf8.h"

QFont ChartFont(ChartText::Role role) {
    using Role = ChartText::Role;
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(QFont::PreferNoHinting);  // the same widths on every device
    switch (role) {
        // Sizes are in pixels, not points, so they do not change with a device's resolution.
        case Role::Title: font.setPixelSize(15); font.setBold(true); break;
        case Role::XNumber:
        case Role::YNumber:
        case Role::EndLabel: font.setPixelSize(11); break;
        case Role::Subtitle:
        case Role::Note:
        case Role::AxisTitle:
        case Role::Legend: font.setPixelSize(12); break;
    }
    return font;
}

QString ChartString(const std::string& text) { return QString::fromStdString(ShownText(text)); }

std::string XmlText(const std::string& text) {
    const std::string shown = ShownText(text);
    std::string out;
    out.reserve(shown.size());
    // The four characters are ASCII and never part of a longer UTF-8 sequence, so going byte by
    // byte splits no character. The apostrophe stays as it is, so attribute values must stand in
    // double quotes.
    for (const char c : shown) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string ChartFileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "runs/a.txt" gives "a.txt"; a path ending in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
