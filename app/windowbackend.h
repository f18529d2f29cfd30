// The SCPI server's backend in the window: as ControllerBackend, with a
// script's recording in the window's own "Record", so the status bar shows
// it and the operator can stop it.
#pragma once

#include "controllerbackend.h"

class RecordingControl;

class WindowBackend : public ControllerBackend {
public:
    // Both must outlive the backend.
    WindowBackend(SourceController& controller, RecordingControl& recording)
        : ControllerBackend(controller), recording_(recording) {}

    QString startRecording(const QString& file, const QString& sender) override;
    QString stopRecording(const QString& sender) override;
    RecordingState recordingState() const override;

private:
    RecordingControl& recording_;
};
