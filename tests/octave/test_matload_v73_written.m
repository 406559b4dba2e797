## v7.3 files in MATLAB's layout written here by tests/v73/write_cases.py
## (Python's h5py): what the MATLAB-written fixtures lack (big-endian data, a
## global variable, sparse arrays without values) and hostile files, whose
## bad variables are skipped with a warning naming why while the good ones
## load.
1;
## The answer of f (matload or matwhos) and what it said.
function [S, said] = quietly (f, varargin)
  bt = warning ('query', 'backtrace');
  warning ('off', 'backtrace');
  unwind_protect
    said = evalc ('S = f (varargin{:});');
  unwind_protect_cleanup
    warning (bt.state, 'backtrace');
  end_unwind_protect
endfunction

python = '/usr/bin/python3';
if (system ([python ' -c "import h5py" 2>/dev/null']) != 0)
  printf ('SKIP: v7.3 files written with h5py: %s cannot import h5py (Debian package python3-h5py)\n', python);
  return;
endif
writer = fullfile (fileparts (mfilename ('fullpath')), '..', 'v73', 'write_cases.py');
d = tempname ();
unwind_protect
  [status, out] = system (sprintf ('%s "%s" "%s"', python, writer, d));
  assert (status == 0, 'write_cases.py failed: %s', out);

  ## Big-endian data come back as the numbers they are.
  s = matload (fullfile (d, 'big_endian.mat'));
  want = struct ('b', logical ([1 0; 0 1]), 'c', {{7, 'ab'}}, 'd', [1.5 -2 3.25; 4 5 6], ...
                 'i16', int16 ([-300 2 30000]), 's', single ([1.5 2.5]), ...
                 'sp', sparse ([1 3 2], [1 1 2], [1 2 -3], 3, 2), ...
                 'st', struct ('a', [1 2], 'name', 'x'), 't', 'héllo', ...
                 'u64', [bitshift(uint64 (1), 63) + 5; 7], 'z', [1+2i, -3.5-4i]);
  for n = fieldnames (want)'
    assert (same_value (s.(n{1}), want.(n{1})), 'big-endian %s', n{1});
  endfor
  assert (isequal (fieldnames (s), sort (fieldnames (want))));

  ## A global variable: loaded, and listed as global.
  g = matload (fullfile (d, 'global.mat'));
  assert (isequal (g, struct ('g', 42, 'g_bool', 7, 'plain', 1)));
  info = matwhos (fullfile (d, 'global.mat'));
  assert (isequal ({info.name}, {'g', 'g_bool', 'plain'}) && isequal ([info.global], [true true false]));

  ## Sparse arrays with no stored value, and one with a value.
  sp = matload (fullfile (d, 'sparse.mat'));
  assert (same_value (sp.none, sparse (3, 4)) && same_value (sp.empty, sparse ([])));
  assert (same_value (sp.lnone, sparse (false (2, 2))) && same_value (sp.one, sparse ([0 5 0 0])));

  ## Compressed data (MATLAB's default), old-style objects, empty struct
  ## arrays with fields, a character outside the BMP (a surrogate pair),
  ## Hangul text.
  [m, said] = quietly (@matload, fullfile (d, 'more.mat'));
  assert (numel (strfind (said, 'warning: ')) == 1 && ! isempty (strfind (said, 'TestClassOld')), said);
  assert (same_value (m.z, reshape (1:4096, 64, 64)') && same_value (m.zc, {int16([0 1 2; 3 4 5]), 'abc'}));
  assert (same_value (m.old, struct ('foo', 5)) && same_value (m.old_array, struct ('foo', {1, 'x'})));
  assert (same_value (m.es01, struct ('a', cell (0, 1), 'b', cell (0, 1), 'c', cell (0, 1))));
  assert (same_value (m.es10, struct ('a', cell (1, 0), 'b', cell (1, 0), 'c', cell (1, 0))));
  assert (strcmp (m.clef, ['a' char([240 157 132 158])]));
  ## UTF-16 units that look like a UTF-8 locale's packed byte pairs stay UTF-16.
  assert (strcmp (m.hangul, char ([236 142 169 236 142 188])));

  ## Forms of other writers and releases, each with the value it holds.
  f = fullfile (d, 'variants.mat');
  [v, said] = quietly (@matload, f);
  part = zeros (100);
  part(1:10, 1:10) = 1;
  ## name, value
  want = {
    'class_pad_null',     [1 2 3]
    'class_pad_space',    [1 2 3]
    'class_utf8',         [1 2 3]
    'class_vlen',         [1 2 3]
    'empty_u32',          zeros(0, 3)
    'zero_dim',           zeros(3, 0)
    'char_decode0',       'hi'
    'filters',            reshape(0:99, 10, 10)
    'part',               part
    'part_z',             part
    'part_nofill',        part
    'complex_swapped',    [1+3i, 2+4i]
    'sparse_i64',         sparse([1 3], [1 2], [1 2], 3, 2)
    'scalar_space',       5
    'fields_nul',         struct('b', 2, 'a', 1)
    'cell_shared_empty',  {[], []}
    'cell_unset',         cell(1, 5000)
    'cell_null',          {[], 'x'}
  };
  for k = 1:rows (want)
    [name, value] = want{k, :};
    assert (isfield (v, name) && same_value (v.(name), value), '%s: %s', name, said);
  endfor
  ## Octave has no complex integers: that one alone is left out.
  assert (isequal (sort (fieldnames (v)), sort (want(:, 1))), said);
  assert (numel (strfind (said, 'warning: ')) == 1 && ! isempty (strfind (said, "'complex_int16' skipped")), said);
  expect_error ('matload:unsupportedClass', @() matload (f, 'complex_int16'));

  ## HDF5's newest structures, under a big-endian machine's header mark.
  n = matload (fullfile (d, 'newer.mat'));
  assert (same_value (n.x, [1 2]) && same_value (n.many_attributes, 3) && same_value (n.s.f11, 11));
  assert (numel (fieldnames (n.s)) == 12 && same_value (n.c, num2cell (0:9)));

  ## Hostile variables: each skipped, naming why; the good one loads.
  ## name, what the warning says
  bad = {
    'cycle',            'reached a second time'
    'outside',          'no member of /#refs#'
    'far',              'no member of /#refs#'
    'huge',             'the file stores 0'
    'bomb',             'memory allowed'
    'empty_not_empty',  'hold 12 elements'
    'ragged',           'different sizes'
    'sparse_short',     'for 3 stored values'
    'sparse_negative',  'negative'
    'class_int',        'MATLAB_class'
    'empty_text',       'MATLAB_empty'
    'fields_int',       'MATLAB_fields'
    'fields_missing',   '''zz'' has no member'
    'char_as_double',   'char array stored as 64-bit floats'
    'soft',             'soft or external link'
    'external',         'another file'
  };
  f = fullfile (d, 'hostile.mat');
  [h, said] = quietly (@matload, f);
  assert (isequal (h, struct ('good', [1 2])), 'hostile.mat: %s', disp (h));
  for k = 1:rows (bad)
    [name, why] = bad{k, :};
    line = regexp (said, ["[^\n]*variable '" name "' skipped[^\n]*"], 'match', 'once');
    assert (! isempty (line) && ! isempty (strfind (line, why)), '%s: expected a warning saying "%s" in:\n%s', name, why, said);
  endfor
  assert (numel (strfind (said, 'warning: ')) == rows (bad), said);
  ## Asked for by name, a bad variable is an error of its kind.
  expect_error ('matload:badVariable', @() matload (f, 'cycle'));
  expect_error ('matload:badVariable', @() matload (f, 'far'));
  expect_error ('matload:unsupportedClass', @() matload (f, 'external'));
  ## The listing reads no data: sizes as declared, the bad ones said.
  [info, said] = quietly (@matwhos, f);
  assert (isequal (sort ({info.name}), {'bomb', 'good', 'huge', 'sparse_negative', 'sparse_short'}), said);

  ## An object whose object table does not parse: the object is skipped, the
  ## plain variable loads.
  [b, said] = quietly (@matload, fullfile (d, 'bad_subsystem.mat'));
  assert (isequal (b, struct ('x', 1)) && ! isempty (strfind (said, "variable 's' skipped")), said);
  printf ('v7.3 files written here ok\n');
unwind_protect_cleanup
  confirm_recursive_rmdir (false, 'local');
  if (exist (d, 'dir'))
    rmdir (d, 's');
  endif
end_unwind_protect
