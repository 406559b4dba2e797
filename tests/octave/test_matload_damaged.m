## Damaged and hostile files: the whole file is refused (matload:badFile,
## naming the file and the byte) only when its header is; otherwise what can
## be read is returned, exactly, and what cannot is said.
1;
## A Level 5 file of the given elements (little-endian, no subsystem).
function b = level5 (varargin)
  b = [uint8(sprintf ('%-116s', 'MATLAB 5.0 MAT-file, made by hand')) zeros(1, 8, 'uint8') uint8([0 1 73 77]) varargin{:}];
endfunction
## A miMATRIX element of class cls named name.
function m = named (cls, dims, name, varargin)
  body = [mi_element(6, uint32([cls 0])), mi_element(5, int32(dims)), mi_element(1, int8(name)), varargin{:}];
  m = [typecast(uint32([14 numel(body)]), 'uint8') body];
endfunction
## Where the top-level elements of a little-endian Level 5 file end.
function ends = element_ends (b)
  ends = 128;
  while (ends(end) + 8 <= numel (b))
    w = double (typecast (b(ends(end) + 1:ends(end) + 8), 'uint32'));
    n = w(2) + (w(1) == 14) * mod (-w(2), 8);   # compressed elements are not padded
    ends(end + 1) = ends(end) + 8 + n;
  endwhile
endfunction
## Calls matload quietly: its value (or the error), and whether it warned.
function [S, err, warned] = quiet_load (f)
  S = []; err = [];
  state = warning ('off', 'backtrace');
  try
    out = evalc ('S = matload (f);');
    warned = ! isempty (strfind (out, 'warning: '));
  catch e
    err = e;
    warned = false;
  end_try_catch
  warning (state);
endfunction

## The whole file refused.
text = temp_file_of (uint8 ('just some text, no MAT file at all, but long enough to hold a header? no.'));
hdr = level5 ();
short = temp_file_of (hdr(1:100));
empty = temp_file_of (uint8 ([]));
cases = {
  '/nonexistent/dir/x.mat',  'x.mat'
  text,                      'at byte 0'
  short,                     'at byte 0'
  empty,                     'at byte 0'
  tempdir(),                 'directory'
};
for k = 1:rows (cases)
  msg = expect_error ('matload:badFile', @matload, cases{k, 1});
  assert (! isempty (strfind (msg, cases{k, 2})), 'message "%s" lacks "%s"', msg, cases{k, 2});
  expect_error ('matload:badFile', @matwhos, cases{k, 1});
endfor
cellfun (@delete, {text, short, empty});
printf ('refused files: %d ok\n', rows (cases));

## A variable that cannot be decoded among good ones: left out with a
## warning naming it and its byte; an error when asked for by name.
good_a = named (6, [1 1], 'a', mi_element (9, 1));
bad_b = named (99, [1 1], 'b', mi_element (9, 2));
good_c = named (4, [1 2], 'c', mi_element (16, uint8 ('hi')));
f = temp_file_of (level5 (good_a, bad_b, good_c));
S = check_warnings ('bad variable', @() matload (f), {'matload:skippedVariable'});
assert (isequal (S, struct ('a', 1, 'c', 'hi')));
[~, msg] = lastwarn ();
msg = lastwarn ();
assert (! isempty (strfind (msg, '''b''')) && ! isempty (strfind (msg, sprintf ('byte %d', 128 + numel (good_a)))), msg);
expect_error ('matload:badVariable', @matload, f, 'b');
assert (isequal (matload (f, 'a', 'c'), S));
info = check_warnings ('matwhos of a bad variable', @() matwhos (f), {'matload:skippedVariable'});
assert (isequal ({info.name}, {'a', 'c'}));
delete (f);
## An unsupported class asked for by name.
dir_mat = fixture_dir ('mat', 'damaged MAT files');
if (! isempty (dir_mat))
  msg = expect_error ('matload:unsupportedClass', @matload, fullfile (dir_mat, 'matio_type_systems_v7.mat'), 'javatype');
  assert (! isempty (strfind (msg, 'java.lang.String')), msg);
endif
printf ('bad variables ok\n');

## A top-level element that is no variable, an unnamed one, and a tag
## that is no element: passed over, or the end of what is read.
f = temp_file_of (level5 (good_a, mi_element (9, [1 2 3]), named (6, [1 1], '', mi_element (9, 5)), good_c, uint8 ([77 0 0 0 8 0 0 0])));
S = check_warnings ('odd elements', @() matload (f), {'matload:skippedVariable', 'matload:skippedVariable', 'matload:truncated'});
assert (isequal (S, struct ('a', 1, 'c', 'hi')));
delete (f);

## The subsystem offset past the end or naming a variable: said, and the
## subsystem looked for where MATLAB puts it, last.
if (! isempty (dir_mat))
  b = read_bytes (fullfile (dir_mat, 'matio_string_v7.mat'));
  want = matload (fullfile (dir_mat, 'matio_string_v7.mat'));
  for off = [numel(b) + 1000, 128, 2^60]
    c = b;
    c(117:124) = typecast (uint64 (off), 'uint8');
    f = temp_file_of (c);
    S = check_warnings (sprintf ('subsystem offset %d', off), @() matload (f), {'matload:badSubsystem'});
    assert (isequal (S, want));
    delete (f);
  endfor
  ## With no subsystem at all, the objects are left out, the rest loads.
  c = b(1:double (typecast (b(117:124), 'uint64')));
  f = temp_file_of (c);
  S = check_warnings ('no subsystem', @() matload (f), [{'matload:badSubsystem'}, repmat({'matload:skippedVariable'}, 1, 3)]);
  assert (isequal (S, struct ()));
  delete (f);
  printf ('subsystem offsets ok\n');
endif

## Every truncation of two files: a prefix gives a subset of the
## variables, each exactly as in the whole file, and a warning when one is
## lost; only a prefix shorter than the header is refused.
files = {};
x = magic (4); s = struct ('a', {1, 'two'}); t = 'text'; c = {int8(1), {2}};
f6 = [tempname() '.mat'];
save ('-v6', f6, 'x', 's', 't', 'c');
files{end + 1} = f6;
if (! isempty (dir_mat))
  files{end + 1} = fullfile (dir_mat, 'matio_user_defined_v7.mat');
endif
for k = 1:numel (files)
  b = read_bytes (files{k});
  [whole, ~, ~] = quiet_load (files{k});
  names = fieldnames (whole);
  ends = element_ends (b);
  for n = 0:numel (b) - 1
    f = temp_file_of (b(1:n));
    [S, err, warned] = quiet_load (f);
    delete (f);
    if (n < 128)
      assert (! isempty (err) && strcmp (err.identifier, 'matload:badFile'), 'prefix %d', n);
      continue;
    endif
    if (! isempty (err))
      error ('prefix %d: %s', n, err.message);
    endif
    got = fieldnames (S);
    assert (all (ismember (got, names)), 'prefix %d: a variable not in the file', n);
    for j = 1:numel (got)
      assert (isequal (S.(got{j}), whole.(got{j})), 'prefix %d: %s differs', n, got{j});
    endfor
    ## A prefix that ends where an element does is a whole file.
    assert (numel (got) == numel (names) || warned || any (ends == n), 'prefix %d: variables lost without a warning', n);
  endfor
  printf ('%d truncations of %s ok\n', numel (b), files{k});
endfor

## Seeded byte changes: never a crash, only matload's own errors.
rand ('seed', 18);
for k = 1:numel (files)
  b = read_bytes (files{k});
  for trial = 1:300
    c = b;
    at = 1 + floor (rand (1, 1 + floor (rand () * 4)) * numel (c));
    c(at) = uint8 (floor (rand (size (at)) * 256));
    f = temp_file_of (c);
    [S, err] = quiet_load (f);
    delete (f);
    if (! isempty (err) && ! strncmp (err.identifier, 'matload:', 8))
      error ('trial %d: %s', trial, err.message);
    endif
  endfor
endfor
printf ('seeded byte changes ok\n');
delete (f6);
