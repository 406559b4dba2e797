function info = matwhos(file)
%MATWHOS  The variables of a MAT file, listed without loading them.
%   INFO = MATWHOS(FILE) returns what whos('-file', FILE) returns in MATLAB:
%   a struct array with one element per variable, in the file's order, with
%   the fields name, size, bytes, class, global, sparse, complex, nesting
%   and persistent. The class is MATLAB's: 'table', 'string', 'datetime', a
%   user class name, 'function_handle', ... read from the file; so is the
%   size MATLAB gives an object (a 2x3 string array is 2x3, a table is rows
%   x variables). Only the arrays' headers are read, and of a compressed
%   variable only its first few kilobytes are inflated unless it is a cell
%   or struct, so a large file is listed quickly.
%   MATWHOS(FILE) with no output prints the list as a table, as whos does.
%
%   bytes is what MATLAB's whos counts for numeric, logical, char and
%   sparse arrays (2 bytes a char), and for cells and structs their
%   contents plus MATLAB's per-element overhead on 64-bit releases; for
%   objects and function handles, whose size in memory the file does not
%   tell, it is 0.
%
%   Formats, warnings and errors: as MATLOAD's (a variable whose header
%   cannot be read is left out with matload:skippedVariable).
%
%   Example:
%     x = rand(3); s = 'text';
%     save('-v7', 'xs.mat', 'x', 's');
%     matwhos('xs.mat')
%
%   See also MATLOAD.

% This file holds the help text. The compiled MEX file of the same name does
% the work; it comes before this file on the path whenever it is built.
error('matload:notBuilt', 'matwhos: the compiled MEX file is missing; build or install the package');
end
