#include "ui/OptionUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QValidator>
#include <algorithm>

#include "core/digitkey.h"
#include "core/ioerror.h"
#include "core/settings.h"
#include "platform/appdir.h"
#include "platform/dialogfont.h"
#include "platform/errorbox.h"
#include "platform/text.h"

namespace {

const QString kDesignedPercent = QStringLiteral("30");
constexpr int kMaxTyped = 2;

// The rules of typed keys for every other way text gets into the field (pasting, dropping, an
// input method): of what is inserted only the digits stay, and only as many as fit in two
// characters. Deleting is always allowed, and a text that the program sets is shown as it is.
class TypedRulesValidator : public QValidator {
  public:
    using QValidator::QValidator;

    // The text the field holds now; every change is judged against it.
    void Accept(const QString& text) { accepted_ = text; }

    State validate(QString& input, int& pos) const override {
        if (input == accepted_) {
            return Acceptable;
        }
        // What was inserted lies between what is kept at the start and at the end.
        qsizetype head = 0;
        const qsizetype shorter = std::min(input.size(), accepted_.size());
        while (head < shorter && input[head] == accepted_[head]) {
            ++head;
        }
        qsizetype tail = 0;
        while (tail < shorter - head &&
               input[input.size() - 1 - tail] == accepted_[accepted_.size() - 1 - tail]) {
            ++tail;
        }
        QString inserted;
        for (QChar c : input.mid(head, input.size() - head - tail)) {
            const auto code = CharFromQ(c);
            if (code && *code != '\b' && DigitKeyFilter(static_cast<char>(*code)) != 0) {
                inserted += c;
            }
        }
        inserted.truncate(std::max<qsizetype>(0, kMaxTyped - head - tail));
        input = input.left(head) + inserted + input.right(tail);
        pos = static_cast<int>(head + inserted.size());
        return Acceptable;
    }

  private:
    QString accepted_;
};

// Shows `text` in the field as it is, whatever the rules for typed text say.
void SetFieldText(QLineEdit* field, const QString& text) {
    if (auto* rules =
            dynamic_cast<TypedRulesValidator*>(const_cast<QValidator*>(field->validator()))) {
        rules->Accept(text);
    }
    field->setText(text);
}

}  // namespace

TOptionForm::TOptionForm(const QString& app_dir, QWidget* parent)
    : QDialog(parent), app_dir_(app_dir) {
    const OptionSettings stored = ReadOptionSettings(SettingsFileIn(app_dir_));
    sound_on_ = stored.sound;
    comma_on_ = stored.comma;
    CommaPercent = stored.comma_percents;
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(267, 145);
}

void TOptionForm::EnsureControls() {
    if (!SoundCheckBox) {
        BuildControls();
        FormCreate();
    }
}

void TOptionForm::setVisible(bool visible) {
    if (visible) {
        EnsureControls();
    }
    QDialog::setVisible(visible);
}

void TOptionForm::BuildControls() {
    // The designed face, or one of about its width, made to fit the designed places.
    setFont(DesignedDialogFont());
    SoundGroupBox = new QGroupBox(QStringLiteral("Настройка звука"), this);
    SoundGroupBox->setObjectName(QStringLiteral("SoundGroupBox"));
    SoundGroupBox->setGeometry(8, 8, 121, 89);
    SoundCheckBox = new QCheckBox(QStringLiteral("Звуки"), SoundGroupBox);
    SoundCheckBox->setObjectName(QStringLiteral("SoundCheckBox"));
    SoundCheckBox->setGeometry(8, 24, 97, 17);
    SoundCheckBox->setChecked(true);

    OKButton = new QPushButton(QStringLiteral("ОК"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(56, 112, 75, 25);

    GroupBox2 = new QGroupBox(QStringLiteral("Знаки препинания"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(136, 8, 121, 89);
    cbComma = new QCheckBox(QStringLiteral("Точки и запятые"), GroupBox2);
    cbComma->setObjectName(QStringLiteral("cbComma"));
    cbComma->setGeometry(8, 24, 105, 17);
    edCommaPercents = new QLineEdit(kDesignedPercent, GroupBox2);
    edCommaPercents->setObjectName(QStringLiteral("edCommaPercents"));
    edCommaPercents->setGeometry(8, 48, 20, 21);
    edCommaPercents->setToolTip(QStringLiteral("Введите от 1 до 99"));
    edCommaPercents->installEventFilter(this);
    auto* rules = new TypedRulesValidator(edCommaPercents);
    rules->Accept(kDesignedPercent);
    edCommaPercents->setValidator(rules);
    connect(edCommaPercents, &QLineEdit::textChanged, rules, &TypedRulesValidator::Accept);
    lblCommaPercents = new QLabel(QStringLiteral("%  появления"), GroupBox2);
    lblCommaPercents->setObjectName(QStringLiteral("lblCommaPercents"));
    lblCommaPercents->setGeometry(29, 50, 68, 13);

    btHelp = new QPushButton(QStringLiteral("Помощь"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setGeometry(136, 112, 75, 25);

    // Neither button is a default one: Enter presses a button only while it has the focus.
    for (QPushButton* button : {OKButton, btHelp}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(this);
    }
    setTabOrder(SoundCheckBox, OKButton);
    setTabOrder(OKButton, cbComma);
    setTabOrder(cbComma, edCommaPercents);
    setTabOrder(edCommaPercents, btHelp);

    // Where the desktop's face is wider, every caption still fits its designed place.
    CondenseToFit(this, {{SoundGroupBox, SoundGroupBox->width()},
                         {GroupBox2, GroupBox2->width()},
                         {SoundCheckBox, SoundCheckBox->width()},
                         {cbComma, cbComma->width()},
                         {lblCommaPercents, lblCommaPercents->width()}});

    connect(SoundCheckBox, &QCheckBox::toggled, this, [this](bool on) { sound_on_ = on; });
    connect(cbComma, &QCheckBox::toggled, this, &TOptionForm::cbCommaClick);
    connect(edCommaPercents, &QLineEdit::textChanged, this, &TOptionForm::edCommaPercentsChange);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::close);
    connect(btHelp, &QPushButton::clicked, this, &TOptionForm::btHelpClick);
}

void TOptionForm::FormCreate() {
    SoundCheckBox->setChecked(sound_on_);
    cbComma->setChecked(comma_on_);
    SetFieldText(edCommaPercents, QString::number(CommaPercent));
    cbCommaClick();
}

void TOptionForm::cbCommaClick() {
    comma_on_ = cbComma->isChecked();
    edCommaPercents->setEnabled(cbComma->isChecked());
    lblCommaPercents->setEnabled(cbComma->isChecked());
}

void TOptionForm::edCommaPercentsChange() {
    PercentChanged = true;
}

void TOptionForm::btHelpClick() {
    if (help_) {
        help_();
    }
}

void TOptionForm::showEvent(QShowEvent* event) {
    if (!shown_before_) {
        shown_before_ = true;
        // Centred over the main window the first time; afterwards where it was left.
        const QWidget* over = parentWidget() ? parentWidget() : QApplication::activeWindow();
        const QRect area = over ? over->frameGeometry() : screen()->availableGeometry();
        move(area.center() - rect().center());
        SoundCheckBox->setFocus();
    }
    QDialog::showEvent(event);
    FormShow();
}

void TOptionForm::FormShow() {
    CommaCheckedAtShow = cbComma->isChecked();
}

void TOptionForm::closeEvent(QCloseEvent* event) {
    EnsureControls();
    FormClose();
    QDialog::closeEvent(event);
}

void TOptionForm::FormClose() {
    const std::int32_t percent = CommaPercentOnClose(FromQ(edCommaPercents->text()));
    if (percent == settings::kCommaPercents.default_value &&
        edCommaPercents->text() != QString::number(percent)) {
        SetFieldText(edCommaPercents, kDesignedPercent);
    }
    CommaPercent = percent;
    // When the file cannot be written the dialog still closes; the options stay in force for
    // this run.
    WriteSettingsIn(
        app_dir_,
        [this](IniFile& file) {
            WriteOptionSettings(file,
                                {SoundCheckBox->isChecked(), cbComma->isChecked(), CommaPercent});
        },
        this);
    if (PercentChanged) {
        if (random_words_) {
            random_words_();
        }
        PercentChanged = false;
    }
}

void TOptionForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) {
        FormHide();
    }
}

void TOptionForm::FormHide() {
    if (cbComma->isChecked() != CommaCheckedAtShow && random_words_) {
        random_words_();
    }
}

void TOptionForm::keyPressEvent(QKeyEvent* event) {
    // Esc does nothing, and Enter presses no button that lacks the focus.
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

bool TOptionForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == edCommaPercents && !key->text().isEmpty() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Digits and Backspace only; every other character is discarded.
        const auto code = CharFromQ(key->text().front());
        if (!code || DigitKeyFilter(static_cast<char>(*code)) == 0) {
            return true;
        }
        // At most two characters typed; a text set by the program may be longer.
        return *code != '\b' &&
               edCommaPercents->text().size() - edCommaPercents->selectedText().size() >= kMaxTyped;
    }
    if ((watched == OKButton || watched == btHelp) &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        static_cast<QPushButton*>(watched)->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
