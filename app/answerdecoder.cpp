#include "answerdecoder.h"

#include <QStringList>

namespace {

using K = TAnswerKind;

// Slot -> reading, slots 0 to 63; every other slot reads nothing.
const TSlotReading READINGS[64] = {
    {K::None},
    {K::Status},
    {K::OutputToggle},
    {K::WaveState},
    // 4-11 phase 1: U, I, PW, PVA, IP, PF, CF, PRW
    {K::Measured, "Edit1"},
    {K::Measured, "Edit2"},
    {K::Measured, "Edit5"},
    {K::Measured, "Edit6"},
    {K::Measured, "Edit7"},
    {K::Measured, "Edit8"},
    {K::Measured, "Edit9"},
    {K::Measured, "Edit4"},
    // 12-19 phase 2
    {K::Measured, "Edit24"},
    {K::Measured, "Edit25"},
    {K::Measured, "Edit26"},
    {K::Measured, "Edit27"},
    {K::Measured, "Edit28"},
    {K::Measured, "Edit29"},
    {K::Measured, "Edit30"},
    {K::Measured, "Edit20"},
    // 20-27 phase 3
    {K::Measured, "Edit31"},
    {K::Measured, "Edit32"},
    {K::Measured, "Edit33"},
    {K::Measured, "Edit34"},
    {K::Measured, "Edit35"},
    {K::Measured, "Edit36"},
    {K::Measured, "Edit37"},
    {K::Measured, "Edit53"},
    // 28-30: commands without answer
    {K::None},
    {K::None},
    {K::None},
    {K::Identification},
    {K::Options},
    {K::Opt1Toggle},
    // 34-40 all-phase setpoints
    {K::Setpoint, "Edit14"},
    {K::Setpoint, "Edit18"},
    {K::Setpoint, "Edit15"},
    {K::Setpoint, "Edit17"},
    {K::Angle, "Edit22"},
    {K::Gain, "Edit10"},
    {K::Setpoint, "Edit16"},
    // 41-45
    {K::OutputToggle},
    {K::PhaseToggle},
    {K::AuxToggle},
    {K::Setpoint, "Edit21"},
    {K::Setpoint, "Edit23"},
    // 46-57 per-phase UAC, UDC, Irms, Freq
    {K::Setpoint, "Edit38"},
    {K::Setpoint, "Edit39"},
    {K::Setpoint, "Edit40"},
    {K::Setpoint, "Edit41"},
    {K::Setpoint, "Edit42"},
    {K::Setpoint, "Edit43"},
    {K::Setpoint, "Edit44"},
    {K::Setpoint, "Edit45"},
    {K::Setpoint, "Edit46"},
    {K::Setpoint, "Edit47"},
    {K::Setpoint, "Edit48"},
    {K::Setpoint, "Edit49"},
    // 58-63 per-phase angles and gains
    {K::Angle, "Edit50"},
    {K::Angle, "Edit51"},
    {K::Angle, "Edit52"},
    {K::Gain, "Edit11"},
    {K::Gain, "Edit12"},
    {K::Gain, "Edit13"},
};

constexpr int IDN_REVISION_END = 49;
constexpr int OPTIONS_SEARCH_WIDTH = 80;

} // namespace

QString THREE_PHASE_MARKER = QStringLiteral("3P");

const std::array<TStatusIndicator, 6> STATUS_INDICATORS = {{
    {1, "BitBtn14"},  // O.L. phase 1
    {2, "BitBtn15"},  // O.L. phase 3
    {4, "BitBtn16"},  // O.L. phase 2
    {8, "BitBtn11"},  // C.C. phase 1
    {16, "BitBtn12"}, // C.C. phase 2
    {32, "BitBtn13"}, // C.C. phase 3
}};

TSlotReading SlotReading(std::int32_t Slot) {
    if (Slot < 0 || Slot >= static_cast<std::int32_t>(std::size(READINGS)))
        return {};
    return READINGS[Slot];
}

QString TrimAnswer(const QString& Text) {
    qsizetype First = 0;
    qsizetype Last = Text.size();
    while (First < Last && Text[First].unicode() <= 32)
        ++First;
    while (Last > First && Text[Last - 1].unicode() <= 32)
        --Last;
    return Text.mid(First, Last - First);
}

QString FieldText(TAnswerKind Kind, const QString& Trimmed) {
    switch (Kind) {
    case K::Angle:
        return Trimmed.left(5) + QChar(0x00B0);
    case K::Gain:
        return Trimmed.left(5) + QLatin1Char('%');
    default:
        return Trimmed.left(8);
    }
}

bool ToggleOn(TAnswerKind Kind, const QString& Trimmed) {
    if (Kind == K::Opt1Toggle)
        return Trimmed == QLatin1String("1");
    return Trimmed.left(8) == QLatin1String("1");
}

std::int32_t StatusWord(const QString& Trimmed) {
    bool Ok = false;
    const int Value = Trimmed.left(8).toInt(&Ok, 10);
    return Ok ? Value : 0;
}

TIdentification SplitIdentification(const QString& Trimmed) {
    const QStringList Parts = Trimmed.split(QLatin1Char(','));
    TIdentification Id;
    Id.Manufacturer = Parts.value(0);
    Id.Model = Parts.value(1);
    Id.Serial = Parts.value(2);
    if (Parts.size() > 3) {
        // Everything after the third comma, fifth part and commas included.
        const qsizetype Start = Parts[0].size() + Parts[1].size() + Parts[2].size() + 3;
        if (Start < IDN_REVISION_END)
            Id.Revision = Trimmed.mid(Start, IDN_REVISION_END - Start);
    }
    return Id;
}

TOptions DecodeOptions(const QString& Trimmed, const QString& ThreePhaseMarker) {
    const QString Searched = Trimmed.left(OPTIONS_SEARCH_WIDTH);
    TOptions O;
    O.ThreePhase = !ThreePhaseMarker.isEmpty() && Searched.contains(ThreePhaseMarker);
    O.CurrentRange = Searched.contains(QLatin1String("CR2"));
    O.Output1 = Searched.contains(QLatin1String("OT1"));
    return O;
}
