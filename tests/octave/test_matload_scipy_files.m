## MATLAB-written files of many releases (4.2c to 2017, big- and little-
## endian, Level 4 and 5) and files of SciPy and Octave 3, as Debian's
## python3-scipy ships them for its own tests. Where Octave's load reads a
## file, matload gives the same values; the others are stated here, as
## SciPy's test code states them.
1;
function names = dir_names (d)
  names = {dir(fullfile (d, '*.mat')).name};
endfunction
## MATLAB 2010's anonymous functions with the workspace they captured.
function ok = some_functions (s)
  w = functions (s.parabola);
  ok = isequal (fieldnames (s), {'a'; 'b'; 'c'; 'sqr'; 'parabola'; 'nCf'}) ...
       && strcmp (func2str (s.parabola), '@(x) a * x .^ 2 + b * x + c') ...
       && isequal (w.workspace{1}, struct ('a', s.a, 'b', s.b, 'c', s.c)) ...
       && s.parabola (2) == s.a * 4 + s.b * 2 + s.c && s.sqr (3) == 9 ...
       && strcmp (func2str (s.nCf), 'nCountFun');
endfunction
dir = scipy_data_dir ('MAT files of other releases');
if (isempty (dir))
  return;
endif
K = 'matload:skippedVariable';
## file, expected value or check (a struct), warnings
stated = {
  'one_by_zero_char.mat',            struct('var', char(zeros(1, 0))), {}
  'logical_sparse.mat',              struct('sp_log_5_4', sparse(logical([1 1 1 0; 0 0 1 0; 0 0 1 0; 0 0 0 0; 0 0 0 0]))), {}
  'miuint32_for_miint32.mat',        struct('an_array', int64(0:9)), {}   # written by SciPy
  'testfunc_7.4_GLNX86.mat',         struct('testfunc', @afunc), {}
  'some_functions.mat',              @some_functions, {}
  ## Damaged on purpose: the variable is left out, with a warning.
  'bad_miuint32.mat',                struct(), {K}   # a negative dimension
  'broken_utf8.mat',                 struct(), {K}   # invalid UTF-8 text
  'corrupted_zlib_checksum.mat',     @(s) isequal(fieldnames(s), {'dates'; 'dscodes'; 'datagrid'}), {'matload:badChecksum'}   # inflates whole
  'corrupted_zlib_data.mat',         @(s) isequal(fieldnames(s), {'dates'; 'dscodes'}), {K}
  'malformed1.mat',                  struct(), {K}
  'nasty_duplicate_fieldnames.mat',  struct(), {K}
};
for k = 1:rows (stated)
  [name, want, warns] = stated{k, :};
  got = check_warnings (name, @() matload (fullfile (dir, name)), warns);
  if (is_function_handle (want))
    ok = want (got);
  else
    ok = same_value (got, want);
  endif
  if (! ok)
    error ('%s: unexpected value', name);
  endif
endfor
printf ('SciPy test files with stated values: %d ok\n', rows (stated));

## The rest against Octave's own load.
files = dir_names (dir);
compared = 0;
state = warning ();
warning ('off', 'all');
for k = 1:numel (files)
  if (any (strcmp (files{k}, stated(:, 1))))
    continue;
  endif
  f = fullfile (dir, files{k});
  try
    want = load (f);
  catch
    error ('%s: Octave cannot load it; state its value above', files{k});
  end_try_catch
  if (! same_value (matload (f), want))
    error ('%s: differs from what load gives', files{k});
  endif
  compared++;
endfor
warning (state);
printf ('SciPy test files equal to load''s values: %d ok\n', compared);
