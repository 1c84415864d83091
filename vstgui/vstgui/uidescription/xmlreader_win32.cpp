// The XML reader on Windows: the system's XmlLite (there is no expat to link against). It is
// loaded at run time because the toolchain has its header but no import library for it.
#include "xmlreader.h"

#include "uidescription.h"

#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

namespace VSTGUI {
namespace Xml {

namespace {

// IID_IXmlReader, spelled out so that no GUID library is needed.
constexpr GUID kIXmlReader = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};

using CreateReaderFunction = HRESULT (WINAPI*) (REFIID, void**, IMalloc*);
using CreateInputFunction = HRESULT (WINAPI*) (IUnknown*, IMalloc*, LPCWSTR, BOOL, LPCWSTR,
                                                IXmlReaderInput**);

template <class T>
struct ComPtr
{
	~ComPtr ()
	{
		if (p)
			p->Release ();
	}
	T* operator-> () const { return p; }
	T* p {nullptr};
};

struct Library
{
	Library ()
	: module (LoadLibraryExW (L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
	{
	}
	~Library ()
	{
		if (module)
			FreeLibrary (module);
	}
	template <class F>
	F get (const char* name) const
	{
		return module ? reinterpret_cast<F> (reinterpret_cast<void*> (GetProcAddress (module, name)))
		              : nullptr;
	}
	HMODULE module;
};

std::string narrow (const wchar_t* text, UINT length)
{
	if (!text || length == 0)
		return {};
	const int n = WideCharToMultiByte (CP_UTF8, 0, text, static_cast<int> (length), nullptr, 0, nullptr, nullptr);
	if (n <= 0)
		return {};
	std::string s (static_cast<size_t> (n), '\0');
	WideCharToMultiByte (CP_UTF8, 0, text, static_cast<int> (length), s.data (), n, nullptr, nullptr);
	return s;
}

std::unique_ptr<Node> readWith (const Library& library, const std::string& text)
{
	auto createReader = library.get<CreateReaderFunction> ("CreateXmlReader");
	auto createInput = library.get<CreateInputFunction> ("CreateXmlReaderInputWithEncodingName");
	if (!createReader)
		return nullptr;

	ComPtr<IStream> stream;
	stream.p = SHCreateMemStream (reinterpret_cast<const BYTE*> (text.data ()), static_cast<UINT> (text.size ()));
	if (!stream.p)
		return nullptr;
	ComPtr<IXmlReader> reader;
	if (FAILED (createReader (kIXmlReader, reinterpret_cast<void**> (&reader.p), nullptr)) || !reader.p)
		return nullptr;
	// No DTD: nothing in a UI description needs one, and entity expansion is a way to blow up.
	reader->SetProperty (XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
	reader->SetProperty (XmlReaderProperty_MaxElementDepth, UIDescription::kMaxDepth + 1);
	// The text is UTF-8 whatever its declaration says, as for the expat reader.
	ComPtr<IXmlReaderInput> input;
	if (createInput && SUCCEEDED (createInput (stream.p, nullptr, L"utf-8", FALSE, nullptr, &input.p)) &&
	    input.p)
	{
		if (FAILED (reader->SetInput (input.p)))
			return nullptr;
	}
	else if (FAILED (reader->SetInput (stream.p)))
		return nullptr;

	std::unique_ptr<Node> root;
	std::vector<Node*> stack;
	XmlNodeType type = XmlNodeType_None;
	HRESULT hr = S_OK;
	UINT lastLine = 0;
	UINT lastColumn = 0;
	size_t nodes = 0;
	while ((hr = reader->Read (&type)) == S_OK)
	{
		if (++nodes > text.size ())
			return nullptr;
		if (type != XmlNodeType_Element && type != XmlNodeType_EndElement)
			continue;
		// Every tag starts further on in the text. Some XmlLite versions (Wine's) hand out
		// the last element again and again at the end of truncated text instead of failing.
		UINT line = 0;
		UINT column = 0;
		if (FAILED (reader->GetLineNumber (&line)) || FAILED (reader->GetLinePosition (&column)) ||
		    line < lastLine || (line == lastLine && column <= lastColumn))
			return nullptr;
		lastLine = line;
		lastColumn = column;
		if (type == XmlNodeType_Element)
		{
			if (static_cast<int32_t> (stack.size ()) >= UIDescription::kMaxDepth || (stack.empty () && root))
				return nullptr;
			auto node = std::make_unique<Node> ();
			const wchar_t* name = nullptr;
			UINT length = 0;
			if (FAILED (reader->GetQualifiedName (&name, &length)))
				return nullptr;
			node->name = narrow (name, length);
			// Asked before the attributes: moving to them leaves the element.
			const bool empty = reader->IsEmptyElement () != FALSE;
			for (HRESULT a = reader->MoveToFirstAttribute (); a == S_OK; a = reader->MoveToNextAttribute ())
			{
				const wchar_t* attrName = nullptr;
				const wchar_t* value = nullptr;
				UINT nameLength = 0;
				UINT valueLength = 0;
				if (FAILED (reader->GetQualifiedName (&attrName, &nameLength)) ||
				    FAILED (reader->GetValue (&value, &valueLength)))
					return nullptr;
				node->attributes.setAttribute (narrow (attrName, nameLength), narrow (value, valueLength));
			}
			Node* raw = node.get ();
			if (stack.empty ())
				root = std::move (node);
			else
				stack.back ()->children.push_back (std::move (node));
			if (!empty)
				stack.push_back (raw);
		}
		else if (type == XmlNodeType_EndElement)
		{
			if (stack.empty ())
				return nullptr;
			stack.pop_back ();
		}
	}
	if (hr != S_FALSE || !root || !stack.empty ())
		return nullptr;
	return root;
}

} // namespace

std::unique_ptr<Node> read (const std::string& text)
{
	if (text.empty () || text.size () > UIDescription::kMaxFileSize)
		return nullptr;
	Library library;
	return readWith (library, text);
}

} // namespace Xml
} // namespace VSTGUI
