#include "chart/chart_text.h"

QFont ChartFont(ChartText::Role role) {
    using Role = ChartText::Role;
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(QFont::PreferNoHinting);  // the same widths on every device
    switch (role) {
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

QString ChartString(const std::string& text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : shown) {
        // C0 and C1 controls, and the two noncharacters XML refuses.
        if (c.category() == QChar::Other_Control || c == QChar(0xFFFE) || c == QChar(0xFFFF)) c = QChar::ReplacementCharacter;
    }
    return shown;
}
