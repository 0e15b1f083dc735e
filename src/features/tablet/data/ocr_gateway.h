#pragma once

namespace kestrine {

// A transcription service for captured pages. None is configured: the learner types each page's
// transcript, and no picture leaves the machine.
class OcrGateway {
public:
    virtual ~OcrGateway() = default;
    // Whether a transcription service can be asked at all.
    virtual bool isConfigured() const = 0;
};

// The service's transcription gateway; it keeps nothing of the HTTP client and is never configured.
class DioOcrGateway final : public OcrGateway {
public:
    bool isConfigured() const override { return _configured; }

private:
    const bool _configured = false;
};

} // namespace kestrine
