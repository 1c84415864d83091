// The about panel's sub-controller on views without a window, and the controller's list of them.
#include "headless.h"
#include "plugaboutcontroller.h"
#include "plugcontroller.h"

#include "vstgui/lib/controls/cknob.h"
#include "vstgui/uidescription/uidescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace VSTGUI;
using KVTest::HeadlessFrame;

namespace {

#if defined(_WIN32)
// Expected about text: version, the format named at construction, then architecture and platform.
constexpr const char* kAboutText = "2.0.0, VST3 x86_64-win";
#else
constexpr const char* kAboutText = "2.0.0, VST3 x86_64-linux";
#endif

/** Stands in for the edit controller: records which sub-controllers leave. */
struct FakeController
{
	// Records each sub-controller that reports its own removal, so a test can check that the
	// report happens exactly once.
	void removeAboutController (Steinberg::Vst::PlugAboutController<FakeController>* about)
	{
		removed.push_back (about);
	}
	std::vector<void*> removed;
};
using About = Steinberg::Vst::PlugAboutController<FakeController>;

// The container holds a label and an on-off button. The sub-controller is owned by the fixture and
// deleted before the container's reference is forgotten, which takes its child views with it.
struct AboutFixture : testing::Test
{
	AboutFixture ()
	{
		container = new CViewContainer (CRect (0, 0, 200, 30));
		label = new CTextLabel (CRect (0, 0, 150, 30), "left by the description");
		button = new COnOffButton (CRect (160, 0, 190, 30));
		container->addView (label);
		container->addView (button);
		about = new About (&owner);
	}
	~AboutFixture () override
	{
		delete about;
		if (container)
			container->forget ();
	}
	/** As the editor does: the views inside first, then the container. */
	void verifyAll ()
	{
		UIAttributes a;
		about->verifyView (label, a, nullptr);
		about->verifyView (button, a, nullptr);
		about->verifyView (container, a, nullptr);
	}
	// Presses the left mouse button inside the button's rectangle, which runs from 160 to 190, so
	// each call toggles the button. The temporary point lives until the end of the statement.
	void click () { button->onMouseDown (*std::make_unique<CPoint> (165, 5), kLButton); }

	FakeController owner;
	CViewContainer* container {nullptr};
	CTextLabel* label {nullptr};
	COnOffButton* button {nullptr};
	About* about {nullptr};
};

} // namespace

// Attaching empties the label. After that each click flips the button, and the label alternates
// between the about text and empty.
TEST_F (AboutFixture, LabelIsEmptiedAndFollowsTheButton)
{
	verifyAll ();
	EXPECT_EQ (about->getAboutLabel (), label);
	EXPECT_EQ (about->getAboutButton (), button);
	EXPECT_EQ (label->getText (), "") << "emptied the moment it is attached";
	click ();
	EXPECT_EQ (label->getText (), kAboutText);
	click ();
	EXPECT_EQ (label->getText (), "");
	click ();
	EXPECT_EQ (label->getText (), kAboutText);
}

// The format given to the constructor takes the place of "VST3" in the text; everything else stays
// the same.
TEST_F (AboutFixture, TheFormatGivenAtCreationIsTheOneNamed)
{
	// The LV2 edition's editor names its own format; the same version and platform.
	delete about;
	about = new About (&owner, "LV2");
	button->setValue (1.f);
	verifyAll ();
	std::string expected = kAboutText;
	expected.replace (expected.find ("VST3"), 4, "LV2");
	EXPECT_EQ (label->getText (), expected);
}

TEST_F (AboutFixture, AButtonThatStartsOnShowsTheTextAtOnce)
{
	button->setValue (1.f);
	verifyAll ();
	EXPECT_EQ (label->getText (), kAboutText);
}

// setMax(5) makes 5 a legal value. Every value other than zero, fractional ones included, shows
// the text.
TEST_F (AboutFixture, ButtonValuesOtherThanZeroShowTheText)
{
	verifyAll ();
	button->setMax (5.f);
	for (float v : {0.f, 0.25f, 5.f})
	{
		button->setValue (v);
		about->valueChanged (button);
		EXPECT_EQ (label->getText (), v == 0.f ? "" : kAboutText) << v;
	}
}

// A knob that reports to the same sub-controller under tag 3, and a null control, must leave both
// the label and the attached button as they were.
TEST_F (AboutFixture, OtherControlsInTheScopeChangeNothing)
{
	auto* knob = new CKnob (CRect (0, 0, 10, 10), about, 3, nullptr);
	container->addView (knob);
	verifyAll ();
	UIAttributes a;
	about->verifyView (knob, a, nullptr);
	knob->setValue (1.f);
	knob->valueChanged ();
	about->valueChanged (nullptr);
	EXPECT_EQ (label->getText (), "");
	EXPECT_EQ (about->getAboutButton (), button);
}

// Verifying a second label and button replaces the first pair. Clicks on the first button then no
// longer reach the current label.
TEST_F (AboutFixture, TheButtonAndLabelAttachedLastAreTheOnesUsed)
{
	auto* label2 = new CTextLabel (CRect (0, 0, 10, 10), "second");
	auto* button2 = new COnOffButton (CRect (0, 0, 10, 10));
	container->addView (label2);
	container->addView (button2);
	UIAttributes a;
	about->verifyView (label, a, nullptr);
	about->verifyView (button, a, nullptr);
	about->verifyView (label2, a, nullptr);
	about->verifyView (button2, a, nullptr);
	EXPECT_EQ (about->getAboutLabel (), label2);
	EXPECT_EQ (about->getAboutButton (), button2);

	click (); // the first button
	EXPECT_EQ (label2->getText (), "");
	button2->onMouseDown (*std::make_unique<CPoint> (1, 1), kLButton);
	EXPECT_EQ (label2->getText (), kAboutText);
	EXPECT_EQ (label->getText (), "") << "the label attached first keeps the empty text";

	// The views outlive the sub-controller: deleting them must not reach it.
	delete std::exchange (about, nullptr);
	container->forget ();
	container = nullptr;
}

// Deletion reports itself to the owner exactly once and stops listening to the button, so a click
// afterwards leaves the label empty.
TEST_F (AboutFixture, DestructionLetsGoOfTheViewsAndLeavesTheList)
{
	verifyAll ();
	About* gone = std::exchange (about, nullptr);
	delete gone;
	EXPECT_EQ (owner.removed, (std::vector<void*> {gone}));
	click ();
	EXPECT_EQ (label->getText (), "") << "no listener is left on the button";
	container->forget (); // deleting the label tells no one
	container = nullptr;
}

// removeView drops the container's reference to the label. The sub-controller must then report no
// label, while the button stays attached and can still be clicked.
TEST_F (AboutFixture, ALabelDeletedFirstIsForgotten)
{
	verifyAll ();
	container->removeView (label);
	EXPECT_EQ (about->getAboutLabel (), nullptr);
	click ();
	EXPECT_EQ (about->getAboutButton (), button);
}

// With only the button verified, clicks have no label to write to, so the description's text
// stays.
TEST_F (AboutFixture, WithoutALabelTheButtonStillWorks)
{
	UIAttributes a;
	about->verifyView (button, a, nullptr);
	click ();
	EXPECT_EQ (label->getText (), "left by the description");
}

//------------------------------------------------------------------------
namespace {

// Created with new and released by hand. terminate runs before release, so the controller is shut
// down while the fixture's reference still holds it.
struct ControllerFixture : testing::Test
{
	ControllerFixture () { controller->initialize (nullptr); }
	~ControllerFixture () override
	{
		controller->terminate ();
		controller->release ();
	}
	std::vector<Steinberg::Vst::PlugController::AboutController*> list () const
	{
		return controller->getAboutControllers ();
	}
	Steinberg::Vst::PlugController* controller {new Steinberg::Vst::PlugController};
};

} // namespace

// Case changes, a trailing space, a suffix, a shorter name, empty text and null all give no
// sub-controller. Only the exact name adds one entry to the list, and deleting that entry removes
// it again.
TEST_F (ControllerFixture, OnlyTheExactNameGivesAnAboutSubController)
{
	for (const char* name : {"aboutcontroller", "ABOUTCONTROLLER", "AboutController ",
	                         "AboutControllers", "About", "", static_cast<const char*> (nullptr)})
	{
		EXPECT_EQ (controller->createSubController (name, nullptr, nullptr), nullptr)
		    << (name ? name : "(null)");
	}
	EXPECT_TRUE (list ().empty ());
	IController* about = controller->createSubController ("AboutController", nullptr, nullptr);
	ASSERT_NE (about, nullptr);
	EXPECT_EQ (list ().size (), 1u);
	delete about;
	EXPECT_TRUE (list ().empty ());
}

// Deleting the middle entry leaves the other two in their creation order.
TEST_F (ControllerFixture, ListKeepsCreationOrderAndLosesOnlyWhatGoes)
{
	IController* a = controller->createSubController ("AboutController", nullptr, nullptr);
	IController* b = controller->createSubController ("AboutController", nullptr, nullptr);
	IController* c = controller->createSubController ("AboutController", nullptr, nullptr);
	ASSERT_EQ (list ().size (), 3u);
	delete b;
	ASSERT_EQ (list ().size (), 2u);
	EXPECT_EQ (static_cast<IController*> (list ()[0]), a);
	EXPECT_EQ (static_cast<IController*> (list ()[1]), c);
	delete a;
	delete c;
	EXPECT_TRUE (list ().empty ());
}

// The label comes before the button, which starts at value 1. The label is therefore attached
// before the button, and the text shows at once. Closing the frame destroys the views and their
// sub-controller, which empties the controller's list.
TEST_F (ControllerFixture, TheAboutPanelOfAUIDescriptionComesAndGoesWithItsContainer)
{
	auto d = UIDescription::fromText (R"(<vstgui-ui-description version="1">
		<template name="view" size="300, 40">
			<view class="CViewContainer" origin="10, 5" size="250, 30" sub-controller="AboutController">
				<view class="CTextLabel" origin="0, 0" size="200, 30" title="placeholder"/>
				<view class="COnOffButton" origin="210, 0" size="30, 30" value="1"/>
			</view>
		</template></vstgui-ui-description>)");
	ASSERT_TRUE (d->parse ());
	// The editor's part: sub-controllers come from its delegate, the controller.
	struct Editor : KVTest::RecordingController
	{
		Steinberg::Vst::PlugController* delegate {nullptr};
		IController* getSubController (UTF8StringPtr name, const IUIDescription* desc) override
		{
			return delegate->createSubController (name, desc, nullptr);
		}
	} editor;
	editor.delegate = controller;

	HeadlessFrame frame;
	frame->addView (d->createView ("view", &editor));
	ASSERT_EQ (list ().size (), 1u);
	auto* about = list ()[0];
	ASSERT_NE (about->getAboutLabel (), nullptr);
	EXPECT_EQ (about->getAboutLabel ()->getText (), kAboutText)
	    << "the label comes first, so the button's first value already shows";
	frame.close ();
	EXPECT_TRUE (list ().empty ());
}
