function S = matload(file, varargin)
%MATLOAD  The variables of a MAT file, MATLAB's objects included.
%   S = MATLOAD(FILE) returns a struct with one field per variable of the
%   MAT file FILE, in the file's order, as S = load(FILE) does. A FILE
%   without an extension is looked for as FILE.mat first.
%   S = MATLOAD(FILE, NAME, ...) loads only the variables named; a NAME may
%   hold the patterns * (any characters) and ? (one character).
%   MATLOAD(FILE, ...) with no output defines the variables in the caller's
%   workspace instead (names that are not valid variable names are left
%   out, with the warning matload:badName).
%
%   Formats: Level 5 files, uncompressed (-v6) and compressed (-v7), in
%   either byte order, from any MATLAB release and as Octave and SciPy
%   write them; Level 4 files (-v4); a gzip-wrapped file (Octave's -zip);
%   v7.3 files (HDF5), read through the HDF5 library, every class included.
%   A v7.3 file lists its variables in name order, not in save order.
%
%   Each variable is the value bytes2value gives for it: MATLAB's objects
%   (string, containers.Map, dictionary, datetime, duration,
%   calendarDuration, categorical, table, timetable, enumerations, classdef
%   objects, function handles) become the same Octave values, through the
%   file's one subsystem, so one handle object saved in two variables comes
%   back as equal copies in both. Octave's own faulty forms are read back
%   as saved: char arrays whose byte count it overstates, logical sparse
%   arrays stored as uint8, several rows of non-ASCII text stored as bytes.
%   A name saved twice (save -append in Octave) keeps its first place and
%   its last value.
%
%   Warnings (the decoder's keep their meaning under the matload: prefix):
%     matload:skippedVariable  a variable that cannot be read (damaged, of a
%                              class that cannot be rebuilt, over a limit)
%                              is left out; the others load. The message
%                              names it and says why, with a byte offset.
%     matload:truncated        the file ends, or its elements stop making
%                              sense, before its end: the variables before
%                              that point are returned.
%     matload:badChecksum      a compressed variable inflated whole, but its
%                              zlib checksum is wrong or missing: read as
%                              MATLAB reads it; its values may be damaged.
%     matload:badSubsystem     the header's subsystem offset names no
%                              subsystem; it is looked for last in the file.
%     matload:variableNotFound a NAME matched no variable.
%     matload:objectAsStruct, matload:approximateHandle, matload:cycle,
%     matload:unknownTimeZone  as bytes2value's.
%
%   Errors:
%     matload:badFile          FILE is missing, is no MAT file, or its
%                              header is damaged; the message names the
%                              file and the byte offset.
%     matload:badVariable, matload:unsupportedClass, matload:tooLarge,
%     matload:outOfMemory      a variable asked for by NAME cannot be read.
%     matload:badInput         the arguments are not char rows.
%
%   Example:
%     x = {magic(3), 'text'}; y = int8(5);
%     save('-v7', 'xy.mat', 'x', 'y');
%     S = matload('xy.mat');        % S.x, S.y
%     matload('xy', 'y');           % defines y here
%
%   See also MATWHOS, BYTES2VALUE.

% This file holds the help text. The compiled MEX file of the same name does
% the work; it comes before this file on the path whenever it is built.
error('matload:notBuilt', 'matload: the compiled MEX file is missing; build or install the package');
end
