## matwhos lists a file's variables as MATLAB's whos -file does, with the
## MATLAB class of objects and the size MATLAB gives them, without decoding.
dir_mat = fixture_dir ('mat', 'matwhos on the MAT file fixtures');
if (! isempty (dir_mat))
  ## The classic file: each entry agrees with the value loaded.
  f = fullfile (dir_mat, 'matio_basic_v7.mat');
  info = matwhos (f);
  S = matload (f);
  assert (isequal ({info.name}', fieldnames (S)));
  for k = 1:numel (info)
    v = S.(info(k).name);
    assert (isequal (info(k).size, size (v)) && strcmp (info(k).class, class (v)) ...
            && info(k).sparse == issparse (v) && info(k).complex == iscomplex (v) && ! info(k).global, ...
            'matwhos: %s', info(k).name);
    ## Dense arrays as MATLAB counts them: its chars take two bytes.
    if ((isnumeric (v) || islogical (v) || ischar (v)) && ! issparse (v))
      assert (info(k).bytes == sizeof (v) * (1 + ischar (v)), 'matwhos: bytes of %s', info(k).name);
    endif
  endfor
  ## Objects: file, variable, size, class
  objects = {
    'string',           'string_array',       [2 3],   'string'
    'string',           'string_empty',       [1 1],   'string'
    'tables',           'table_numeric',      [3 2],   'table'
    'tables',           'table_empty',        [0 0],   'table'
    'tables',           'timetable_multi_col', [3 1],  'timetable'
    'tables',           'cat_3D',             [2 3 2], 'categorical'
    'tables',           'cat_empty',          [0 0],   'categorical'
    'time',             'dt_vector',          [1 6],   'datetime'
    'time',             'dur_empty',          [0 0],   'duration'
    'time',             'cdur_array',         [2 2],   'calendarDuration'
    'enum',             'enum_array',         [2 3],   'TestClasses.EnumClass'
    'user_defined',     'obj_array',          [2 2],   'TestClasses.BasicClass'
    'maps',             'map_char_keys',      [1 1],   'containers.Map'
    'maps',             'dict_empty',         [1 1],   'dictionary'
    'function_handles', 'anonymous_fh',       [1 1],   'function_handle'
    'type_systems',     'javatype',           [1 1],   'java.lang.String'
  };
  for k = 1:rows (objects)
    [topic, name, sz, cls] = objects{k, :};
    info = matwhos (fullfile (dir_mat, ['matio_' topic '_v7.mat']));
    e = info(strcmp ({info.name}, name));
    assert (numel (e) == 1 && isequal (e.size, sz) && strcmp (e.class, cls), ...
            'matwhos: %s: %s %s', name, mat2str (e.size), e.class);
  endfor
  printf ('matwhos on the fixtures ok\n');
endif

## An Octave-written file, with a global variable; printed with no output.
global g
g = int16 ([1 2 3]);
x = sparse ([1 0; 0 2i]);
c = {1, 'ab'};
f = [tempname() '.mat'];
save ('-v7', f, 'g', 'x', 'c');
info = matwhos (f);
assert (isequal ({info.name}, {'g', 'x', 'c'}));
assert (isequal ([info.global], [true false false]) && isequal ([info.sparse], [false true false]) ...
        && isequal ([info.complex], [false true false]));
assert (isequal ({info.class}, {'int16', 'double', 'cell'}) && info(1).bytes == 6);
out = evalc ('matwhos (f)');
assert (! isempty (regexp (out, 'g\s+1x3\s+6\s+int16')) && ! isempty (regexp (out, 'x\s+2x2.*double\s+sparse complex')), out);
delete (f);
printf ('matwhos on an Octave file ok\n');

## Level 4: double, char and sparse, the sparse size taken from its last row.
a = magic (3); t = ['ab'; 'cd']; sp = sparse ([0 7; 8 0; 0 0]);
f = [tempname() '.mat'];
save ('-v4', f, 'a', 't', 'sp');
info = matwhos (f);
delete (f);
assert (isequal ({info.name}, {'a', 't', 'sp'}) && isequal ({info.class}, {'double', 'char', 'double'}));
assert (isequal ({info.size}, {[3 3], [2 2], [3 2]}) && isequal ([info.sparse], [false false true]));
assert (isequal ([info.bytes], [72 8 2 * 16 + 3 * 8]));
printf ('matwhos on a Level 4 file ok\n');
