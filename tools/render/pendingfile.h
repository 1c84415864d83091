// An output file that appears under its final name only when it is complete:
// written to a temporary file in the same folder and renamed at the end. The
// temporary is removed when the writer gives up, and on SIGINT, SIGTERM or
// SIGHUP (from any thread).
#pragma once

#include <memory>
#include <string>

namespace kvrender {

class PendingFile
{
public:
	/** Creates the temporary beside 'finalPath'. Null, with 'error', when the folder does not
	    exist or cannot be written. */
	static std::unique_ptr<PendingFile> create (const std::string& finalPath, std::string& error);
	/** Removes the temporary unless commit () succeeded. */
	~PendingFile ();
	PendingFile (const PendingFile&) = delete;
	PendingFile& operator= (const PendingFile&) = delete;

	/** The open descriptor of the temporary. release () hands it over: its new owner closes it. */
	int fd () const { return descriptor; }
	int release ();
	const std::string& tempPath () const { return temp; }
	const std::string& finalPath () const { return target; }

	/** Renames the (closed) temporary to the final name. */
	bool commit (std::string& error);

	/** From now on SIGINT, SIGTERM and SIGHUP (those the process does not ignore) remove the
	    temporaries, then end the process as they would have. Call it before starting threads (they inherit the blocked signals);
	    create () calls it too. */
	static void guardSignals ();

private:
	PendingFile () = default;
	std::string target;
	std::string temp;
	int descriptor {-1};
	bool committed {false};
};

} // namespace kvrender
