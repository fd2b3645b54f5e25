#include "vtadjustingframe.h"

#include "VtAdjustingSettings.h"
#include "qhistogramwidget.h"
#include "qsliderwidget.h"
#include "ui_vtadjustingframe.h"
#include "vtadjustingrunner.h"
#include "vtsavepicture.h"
#include "vtsaveprompt.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace {

const char kSaturation[] = "SATURATION_NAME";
const char kContrast[] = "CONTRAST_NAME";
const char kBrightness[] = "BRIGHTNESS_NAME";
const char kSharpness[] = "SHARPNESS_NAME";
const char kTemperature[] = "TEMPERATURE_NAME";
const char kTint[] = "TINT_NAME";

} // namespace

VtAdjustingFrame::VtAdjustingFrame(QWidget *parent)
    : VtImageFrameV2(parent), ui(new Ui::VtAdjustingFrame), runner(new VtAdjustingRunner(this))
{
    ui->setupUi(this);
    settings = new VtAdjustingSettings();
    connect(runner, &VtAdjustingRunner::resultReady, this, &VtAdjustingFrame::onAlgorithmFinished);
    initUi();
    // The busy sign over the picture spins while the picture shown is not
    // yet that of the controls.
    connect(runner, &VtAdjustingRunner::busyChanged, this, &VtAdjustingFrame::setBusy);
    applySettingsToSliders();
    updateRestoreButton();
}

VtAdjustingFrame::~VtAdjustingFrame()
{
    // No run may outlive the processor and buffer it was given.
    releaseImageData();
    delete settings;
    delete ui;
}

void VtAdjustingFrame::initUi()
{
    const QString black = QStringLiteral("background-color: black;");
    ui->bottomLine->setStyleSheet(black);
    ui->adjustLine->setStyleSheet(black);
    ui->imageLine->setStyleSheet(black);
    ui->newButn->setText(tr("IDS_NEW_PANORAMA"));
    ui->saveButton->setText(tr("IDS_SAVE_PANORAMA"));

    struct Control {
        QSliderWidget *widget;
        QString description;
        int min;
        int max;
        const char *property;
    };
    const Control controls[] = {
        {ui->saturationWidget, tr("IDS_SATURATION"), -100, 100, kSaturation},
        {ui->contrastWidget, tr("IDS_CONTRAST"), -100, 100, kContrast},
        {ui->brightnessWidget, tr("IDS_BRIGHTNESS"), -100, 100, kBrightness},
        {ui->sharpnessWidget, tr("Sharpness"), 0, 100, kSharpness},
        {ui->temperatureWidget, tr("IDS_TEMPERATURE"), 2000, 12000, kTemperature},
        {ui->tintWidget, tr("IDS_TINT"), -150, 150, kTint},
    };
    for (const Control &control : controls) {
        control.widget->setDescription(control.description);
        control.widget->setRange(control.min, control.max);
        control.widget->propertyName = QLatin1String(control.property);
        connect(control.widget, SIGNAL(propertyValueChanged(QString, int)), this,
                SLOT(onPropertyValueChanged(QString, int)));
        connect(control.widget, SIGNAL(propertyValueChanging(QString, int)), this,
                SLOT(onPropertyValueChanging(QString, int)));
    }
    ui->restoreButn->setText(tr("IDS_RESTORE"));
    createViewer(ui->graphicsLayout);
    setZoomSlider(ui->zoomSlider);
}

void VtAdjustingFrame::loadImage(const QImage &image)
{
    releaseImageData();
    // The picture is the frame's at once (to adjust and to save); the reading
    // that readies it for painting, like the filling of the runner's buffer,
    // is done on a worker while the busy sign spins.
    showImageLater([image] { return image; });
    currentImage = image;
    updateActions();
    runner->load(image);
    ui->saveButton->setEnabled(true);
    applySettingsToSliders();
    updateRestoreButton();
    ui->sizeLabel->setText(
        QStringLiteral("%1 x %2 %3").arg(image.width()).arg(image.height()).arg(QStringLiteral("Pix")));
    modified = true;
    // The controls show the values kept from the last picture: the new one
    // gets them too, so that what is shown and saved is what they say.
    if (!settings->isDefault()) {
        applyAdjustments();
    }
}

void VtAdjustingFrame::setHistogramImage(const QImage &image)
{
    ui->histWidget->setImage(image);
}

void VtAdjustingFrame::releaseImageData()
{
    runner->release();
}

void VtAdjustingFrame::applySettingsToSliders()
{
    ui->saturationWidget->setValue(settings->saturation);
    ui->contrastWidget->setValue(settings->contrast);
    ui->brightnessWidget->setValue(settings->brightness);
    ui->temperatureWidget->setValue(settings->temperature);
    ui->tintWidget->setValue(settings->tint);
    ui->sharpnessWidget->setValue(settings->sharpness);
}

void VtAdjustingFrame::updateRestoreButton()
{
    ui->restoreButn->setEnabled(runner->isLoaded() && !settings->isDefault());
}

void VtAdjustingFrame::noteChange()
{
    // The picture now differs from what was last saved of it.
    if (runner->isLoaded()) {
        modified = true;
    }
}

void VtAdjustingFrame::applyAdjustments()
{
    if (!runner->isLoaded() || image().isNull()) {
        return;
    }
    runner->request(*settings);
}

int *VtAdjustingFrame::fieldFor(const QString &name) const
{
    if (name == QLatin1String(kSaturation)) {
        return &settings->saturation;
    }
    if (name == QLatin1String(kContrast)) {
        return &settings->contrast;
    }
    if (name == QLatin1String(kBrightness)) {
        return &settings->brightness;
    }
    if (name == QLatin1String(kSharpness)) {
        return &settings->sharpness;
    }
    if (name == QLatin1String(kTemperature)) {
        return &settings->temperature;
    }
    if (name == QLatin1String(kTint)) {
        return &settings->tint;
    }
    return nullptr;
}

void VtAdjustingFrame::onPropertyValueChanging(QString name, int value)
{
    int *field = fieldFor(name);
    if (field == nullptr) {
        updateRestoreButton();
        applyAdjustments();
        return;
    }
    if (*field == value) {
        return;
    }
    *field = value;
    noteChange();
    updateRestoreButton();
    applyAdjustments();
}

void VtAdjustingFrame::onPropertyValueChanged(QString name, int value)
{
    int *field = fieldFor(name);
    if (field == nullptr) {
        applyAdjustments();
        updateRestoreButton();
        return;
    }
    // A release on 0 counts as a change for every control but sharpness.
    const bool zeroCounts = name != QLatin1String(kSharpness) && value == 0;
    if (*field == value && !zeroCounts) {
        return;
    }
    if (*field != value) {
        noteChange();
    }
    *field = value;
    applyAdjustments();
    updateRestoreButton();
}

void VtAdjustingFrame::onAlgorithmFinished(QImage image)
{
    if (image.isNull()) {
        return;
    }
    updateImage(image);
    ui->histWidget->setImage(image);
}

void VtAdjustingFrame::on_restoreButn_clicked()
{
    if (!settings->isDefault()) {
        noteChange();
    }
    *settings = VtAdjustingSettings();
    applyAdjustments();
    applySettingsToSliders();
    updateRestoreButton();
}

void VtAdjustingFrame::on_saveButton_clicked()
{
    saveAs();
}

void VtAdjustingFrame::on_newButn_clicked()
{
    newPanorama();
}

bool VtAdjustingFrame::saveAs()
{
    // The file must show what the controls show: once a name is chosen the
    // waiting run starts and its result is taken before the picture is
    // handed to the writer.
    const SavePictureOutcome outcome = savePictureAs(
        this,
        [this] {
            runner->flush();
            return image();
        },
        VtImageSaver::Encoding::Plain);
    if (outcome.status == SavePictureOutcome::Failed) {
        QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), outcome.error, QMessageBox::Ok);
    }
    if (outcome.status != SavePictureOutcome::Saved) {
        return false;
    }
    modified = false;
    return true;
}

void VtAdjustingFrame::newPanorama()
{
    if (modified) {
        switch (askToSaveChanges(this, tr("IDS_SAVE_PROMPT"), tr("IDS_SAVE"), tr("IDS_CANCEL"), tr("IDS_DONT_SAVE"))) {
        case SaveAnswer::Save:
            // Work that could not be saved is not thrown away.
            if (!saveAs()) {
                return;
            }
            break;
        case SaveAnswer::Cancel:
            return;
        case SaveAnswer::DontSave:
            break;
        }
    }
    releaseImageData();
    clearImage();
    modified = false;
    emit finish(this);
}
