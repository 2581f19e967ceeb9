#pragma once

#include "EnvelopeModel.h"

class EnvelopeEditor;

// Brackets every write of the envelope editor into a curve, so that its owner can hold
// the processor's callback lock for exactly that long.
class EnvelopeCallback
{
  public:
    virtual void envelopeDataWillChangeFromUI(EnvelopeModel::EnvelopeData* data,
                                              EnvelopeEditor* editor) = 0;
    virtual void envelopeDataDidChangeFromUI(EnvelopeModel::EnvelopeData* data,
                                             EnvelopeEditor* editor) = 0;

    // A stroke from its press to its release, so that the owner can make it one undo
    // step; and a right-click, which asks for the curve menu and never draws.
    virtual void envelopeStrokeBegan(EnvelopeEditor*) {}
    virtual void envelopeStrokeEnded(EnvelopeEditor*) {}
    virtual void envelopeMenuRequested(EnvelopeEditor*) {}
    // A points lane's points changed (EnvelopeEditor::points): the owner renders them into
    // the lane's curve.
    virtual void envelopePointsChanged(EnvelopeEditor*) {}
    virtual ~EnvelopeCallback() = default;
};
